#include "no_sharing_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernel/error_map.h"
#include "kernel/trace.h"
#include "lease_signal.h"
#include "win_error.h"

namespace device {
namespace {

enum class Lease { Taken, Busy, CannotTell };

int AccessFlags(FileAccess access) {
    switch (access) {
        case FileAccess::Read:
            return O_RDONLY;
        case FileAccess::Write:
            return O_WRONLY;
        case FileAccess::ReadWrite:
            return O_RDWR;
    }
    return O_RDONLY;
}

OpenedFile Failed(int fd, DWORD error) {
    if (fd >= 0) close(fd);
    SetLastError(error);
    return {};
}

// Opens without following a final symbolic link, without blocking on a lease or a FIFO, and
// only regular files.
int OpenRegular(const std::string& path, int flags, DWORD* error) {
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        int cause = errno;
        *error = ErrorFromErrno(cause);
        if (cause == ELOOP) Trace("files", "open %s: a symbolic link, refused", path.c_str());
        if (cause == EWOULDBLOCK) Trace("files", "open %s: held by another party", path.c_str());
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        Trace("files", "open %s: not a regular file, refused", path.c_str());
        *error = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

Lease TakeLease(int fd, int type, const std::string& path) {
    EnsureLeaseBreakSignalHandled();
    if (fcntl(fd, F_SETLEASE, type) == 0) return Lease::Taken;
    int cause = errno;
    if (cause == EAGAIN) return Lease::Busy;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        Trace("files", "open %s: lease refused (%s), flock held by another party", path.c_str(),
              std::strerror(cause));
        return Lease::Busy;
    }
    Trace("files", "open %s: lease refused (%s), other openers cannot be seen: taken as free",
          path.c_str(), std::strerror(cause));
    return Lease::CannotTell;
}

int CreationFlags(const OpenRequest& request) {
    int flags = 0;
    if (request.create) flags |= O_CREAT;
    if (request.mustBeNew) flags |= O_CREAT | O_EXCL;
    return flags;
}

OpenedFile Truncated(OpenedFile opened, const OpenRequest& request) {
    if (request.truncate && ftruncate(opened.fd, 0) != 0) {
        return Failed(opened.fd, ErrorFromErrno(errno));
    }
    SetLastError(ERROR_SUCCESS);
    return opened;
}

// True when another party holds the file, judged on a read-only descriptor, so that a refused
// open usually never opens the file for writing at all. A reader that comes in between this
// check and the lease on the descriptor for writing still gets that open refused; it wrote
// nothing, and the layer's change notifications take such a close for no change.
bool HeldByOthers(const std::string& path, const OpenRequest& request, DWORD* error) {
    int probe = OpenRegular(path, O_RDONLY | CreationFlags(request), error);
    if (probe < 0) return false;
    bool held = TakeLease(probe, F_WRLCK, path) == Lease::Busy;
    close(probe);
    return held;
}

OpenedFile OpenAlone(const std::string& path, const OpenRequest& request) {
    DWORD error = ERROR_SUCCESS;
    int creation = CreationFlags(request);
    if (request.access != FileAccess::Read) {
        if (HeldByOthers(path, request, &error)) {
            Trace("files", "open %s: another handle is open, sharing violation", path.c_str());
            return Failed(-1, ERROR_SHARING_VIOLATION);
        }
        // A file this user may write but not read is judged on the descriptor for writing.
        if (error == ERROR_SUCCESS) {
            creation = 0;  // the probe has made a missing file
        } else if (error != ERROR_ACCESS_DENIED) {
            return Failed(-1, error);
        }
    }
    int fd = OpenRegular(path, AccessFlags(request.access) | creation, &error);
    if (fd < 0) return Failed(-1, error);
    if (TakeLease(fd, F_WRLCK, path) == Lease::Busy) {
        Trace("files", "open %s: another handle is open, sharing violation", path.c_str());
        return Failed(fd, ERROR_SHARING_VIOLATION);
    }
    return Truncated({fd, false}, request);
}

// True when some other party has the file open for writing.
bool HasOtherWriter(const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    int probe = OpenRegular(path, O_RDONLY, &error);
    if (probe < 0) return error == ERROR_SHARING_VIOLATION;
    Lease lease = TakeLease(probe, F_RDLCK, path);
    if (lease == Lease::Taken) fcntl(probe, F_SETLEASE, F_UNLCK);
    close(probe);
    return lease == Lease::Busy;
}

OpenedFile OpenAmongReaders(const std::string& path, const OpenRequest& request) {
    DWORD error = ERROR_SUCCESS;
    if (request.access == FileAccess::Read) {
        int fd = OpenRegular(path, O_RDONLY | CreationFlags(request), &error);
        if (fd < 0) return Failed(-1, error);
        // The read lease, held until the close, keeps writers out while we read.
        if (TakeLease(fd, F_RDLCK, path) == Lease::Busy) {
            Trace("files", "open %s: open for writing elsewhere, sharing violation", path.c_str());
            return Failed(fd, ERROR_SHARING_VIOLATION);
        }
        return Truncated({fd, false}, request);
    }
    int flags = AccessFlags(request.access) | O_APPEND;
    int fd = OpenRegular(path, flags | CreationFlags(request), &error);
    if (fd < 0) return Failed(-1, error);
    if (TakeLease(fd, F_WRLCK, path) != Lease::Busy) return Truncated({fd, true}, request);
    // Others have it open; our own descriptor would spoil the read-lease probe.
    close(fd);
    if (HasOtherWriter(path)) {
        Trace("files", "open %s: open for writing elsewhere, sharing violation", path.c_str());
        return Failed(-1, ERROR_SHARING_VIOLATION);
    }
    fd = OpenRegular(path, flags, &error);
    if (fd < 0) return Failed(-1, error);
    Trace("files", "open %s: shared with readers", path.c_str());
    return Truncated({fd, true}, request);
}

}  // namespace

OpenedFile OpenFileShared(const std::string& path, const OpenRequest& request) {
    switch (request.sharing) {
        case FileSharing::None:
            return OpenAlone(path, request);
        case FileSharing::Read:
            return OpenAmongReaders(path, request);
        case FileSharing::Any:
            break;
    }
    DWORD error = ERROR_SUCCESS;
    int flags = AccessFlags(request.access) | CreationFlags(request);
    int fd = OpenRegular(path, flags | (request.truncate ? O_TRUNC : 0), &error);
    if (fd < 0) return Failed(-1, error);
    SetLastError(ERROR_SUCCESS);
    return {fd, false};
}

}  // namespace device
