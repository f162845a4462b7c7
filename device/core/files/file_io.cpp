#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_object.h"
#include "support/error_map.h"
#include "support/trace.h"
#include "win_files.h"

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID) {
    if (bytesRead != nullptr) *bytesRead = 0;
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    device::FileObject& object = *found.value();
    ssize_t got;
    do {
        got = read(object.Fd(), buffer, bytesToRead);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        device::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (bytesRead != nullptr) *bytesRead = static_cast<DWORD>(got);
    return TRUE;
}

// Writes everything or fails; on a failure *bytesWritten tells how much reached the file.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPVOID) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    device::FileObject& object = *found.value();
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t put = write(object.Fd(), bytes + done, bytesToWrite - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            int cause = put < 0 ? errno : ENOSPC;
            device::Trace("files", "write %s: %s after %u of %u bytes", object.Path().c_str(),
                          strerror(cause), done, bytesToWrite);
            device::SetLastErrorFromErrno(cause);
            if (bytesWritten != nullptr) *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (bytesWritten != nullptr) *bytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return INVALID_SET_FILE_POINTER;
    }
    device::FileObject& object = *found.value();
    off_t offset = distanceHigh != nullptr
                       ? static_cast<off_t>((static_cast<std::uint64_t>(*distanceHigh) << 32) |
                                            static_cast<DWORD>(distance))
                       : static_cast<off_t>(distance);
    int whence = moveMethod == FILE_END       ? SEEK_END
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                                              : SEEK_SET;
    if (moveMethod > FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t position = lseek(object.Fd(), offset, whence);
    if (position < 0) {
        device::SetLastErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE file) {
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    device::FileObject& object = *found.value();
    off_t position = lseek(object.Fd(), 0, SEEK_CUR);
    if (position < 0 || ftruncate(object.Fd(), position) != 0) {
        device::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    device::FileObject& object = *found.value();
    if (fsync(object.Fd()) != 0) {
        device::Trace("files", "fsync %s: %s", object.Path().c_str(), strerror(errno));
        device::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto found = device::LookupFile(file);
    if (!found) {
        device::SetLastErrorFrom(found);
        return INVALID_FILE_SIZE;
    }
    device::FileObject& object = *found.value();
    struct stat info {};
    if (fstat(object.Fd(), &info) != 0) {
        device::SetLastErrorFromErrno(errno);
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(info.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFF);
}
