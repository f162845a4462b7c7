// Where the service tool's files are on this machine: its fixed locations, mapped through
// DEVICE_ROOT exactly as the device layer maps them for the tool.
#pragma once

#include <string>

namespace operator_tools {

struct DeviceLocations {
    std::string root;              // the device's root "\"
    std::string logDirectory;      // "\Hard Disk\ORVANE"
    std::string logFile;           // the event log
    std::string commandDirectory;  // the watched command directory
    std::string commandFile;       // the command file
};

DeviceLocations LocateDeviceFiles();

// The first of root, log directory and command directory that does not exist, with what it
// is, e.g. "the command directory /x/Hard Disk/ORVANE/LM40xxRemoteControl"; empty when all do.
std::string FirstMissingFolder(const DeviceLocations& locations);

}  // namespace operator_tools
