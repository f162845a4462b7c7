#include <sys/stat.h>

#include <cerrno>

#include "device_path.h"
#include "support/error_map.h"
#include "support/wide_string.h"
#include "win_files.h"

DWORD GetFileAttributesW(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    device::Result<std::string> linuxPath = device::LinuxPathOf(fileName);
    if (!linuxPath) {
        device::SetLastErrorFrom(linuxPath);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string& path = linuxPath.value();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        device::SetLastErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    std::size_t slash = path.find_last_of('/');
    if (path.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0) {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}
