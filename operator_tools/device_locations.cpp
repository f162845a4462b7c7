#include "device_locations.h"

#include <sys/stat.h>

#include "files/device_path.h"
#include "fixed_locations.h"

namespace operator_tools {
namespace {

std::string LinuxPathOf(std::u16string devicePath) {
    std::string path = device::LinuxPathFromDevicePath(devicePath).value_or("");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DeviceLocations LocateDeviceFiles() {
    DeviceLocations locations;
    locations.root = LinuxPathOf(u"\\");
    locations.logDirectory = LinuxPathOf(kLogDirectory);
    locations.logFile = LinuxPathOf(std::u16string(kLogDirectory) + kLogFileName);
    locations.commandDirectory = LinuxPathOf(kWatchedDirectory);
    locations.commandFile = LinuxPathOf(std::u16string(kWatchedDirectory) + kCommandFileName);
    return locations;
}

std::string FirstMissingFolder(const DeviceLocations& locations) {
    if (!IsDirectory(locations.root)) return "the device root " + locations.root;
    if (!IsDirectory(locations.logDirectory)) {
        return "the log directory " + locations.logDirectory;
    }
    if (!IsDirectory(locations.commandDirectory)) {
        return "the command directory " + locations.commandDirectory;
    }
    return {};
}

}  // namespace operator_tools
