#include "device_path.h"

#include <utility>

#include "support/wide_string.h"
#include "win_error.h"

namespace device {

Result<std::string> LinuxPathOf(std::u16string_view devicePath) {
    if (devicePath.empty()) return Failure(ERROR_PATH_NOT_FOUND);
    if (devicePath.size() > kMaxPathUnits) return Failure(ERROR_FILENAME_EXCED_RANGE);
    std::string path = Utf8FromWide(devicePath);
    if (devicePath.find(u'\\') == std::u16string_view::npos) return path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (devicePath.front() != u'\\') return path;
    return DeviceRootPrefix() + path;
}

std::optional<std::string> LinuxPathFromDevicePath(std::u16string_view devicePath) {
    Result<std::string> path = LinuxPathOf(devicePath);
    if (!path) {
        SetLastErrorFrom(path);
        return std::nullopt;
    }
    return std::move(path).value();
}

}  // namespace device
