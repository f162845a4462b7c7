#include <utility>

#include "device_path.h"
#include "file_object.h"
#include "missing_folder.h"
#include "no_sharing_open.h"
#include "support/trace.h"
#include "win_files.h"

namespace {

bool FillDisposition(DWORD disposition, device::OpenRequest* request) {
    switch (disposition) {
        case CREATE_NEW:
            request->mustBeNew = true;
            return true;
        case CREATE_ALWAYS:
            request->create = true;
            request->truncate = true;
            return true;
        case OPEN_EXISTING:
            return true;
        case OPEN_ALWAYS:
            request->create = true;
            return true;
        case TRUNCATE_EXISTING:
            request->truncate = true;
            return true;
        default:
            return false;
    }
}

device::FileAccess AccessOf(DWORD desiredAccess) {
    bool reads = (desiredAccess & GENERIC_READ) != 0;
    bool writes = (desiredAccess & GENERIC_WRITE) != 0;
    if (reads && writes) return device::FileAccess::ReadWrite;
    return writes ? device::FileAccess::Write : device::FileAccess::Read;
}

device::FileSharing SharingOf(DWORD shareMode) {
    if ((shareMode & FILE_SHARE_WRITE) != 0) return device::FileSharing::Any;
    return (shareMode & FILE_SHARE_READ) != 0 ? device::FileSharing::Read
                                              : device::FileSharing::None;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    device::OpenRequest request;
    if (fileName == nullptr || !FillDisposition(creationDisposition, &request)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    device::Result<std::string> linuxPath = device::LinuxPathOf(fileName);
    if (!linuxPath) {
        device::SetLastErrorFrom(linuxPath);
        return INVALID_HANDLE_VALUE;
    }
    const std::string& path = linuxPath.value();
    request.access = AccessOf(desiredAccess);
    request.sharing = SharingOf(shareMode);
    if (request.truncate && request.access == device::FileAccess::Read) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    device::Result<device::OpenedFile> opened = device::OpenFileShared(path, request);
    if (!opened) {
        DWORD error = opened.error();
        device::Trace("files", "CreateFileW %s access=0x%08x share=%u disposition=%u: error %u",
                      path.c_str(), desiredAccess, shareMode, creationDisposition, error);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            device::ReportMissingFolder(path.substr(0, path.find_last_of('/')));
        }
        device::SetLastErrorFrom(opened);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = device::InsertObject(std::make_shared<device::FileObject>(
        std::move(opened.value().fd), opened.value().appends, path));
    SetLastError(ERROR_SUCCESS);
    return handle;
}
