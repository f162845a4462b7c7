// Where the service tool's files are on this machine: its fixed locations below the device
// root, mapped exactly as the device layer maps them for the tool.
//
// The device root is the one the tool that takes the commands uses, found in this order:
//   1. DEVICE_ROOT, when it is set;
//   2. the root of a running OrvLmServiceTool of the same user (its DEVICE_ROOT, else its
//      per-user default), the one with the lowest process id where several run;
//   3. the system service's root, when its command directory exists (or is there but closed
//      to this user);
//   4. the per-user default, $XDG_DATA_HOME/orvlm-device or ~/.local/share/orvlm-device.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace operator_tools {

inline constexpr char kSystemDeviceRoot[] = "/var/lib/orvlm-device";

struct DeviceLocations {
    std::string root;              // the device's root "\"
    std::string logDirectory;      // "\Hard Disk\ORVANE"
    std::string logFile;           // the event log
    std::string commandDirectory;  // the watched command directory
    std::string commandFile;       // the command file
};

// A running OrvLmServiceTool as /proc shows it.
struct RunningTool {
    pid_t pid = 0;
    uid_t uid = 0;
    // Its device root, when its environment can be read.
    std::optional<std::string> root;
    // When it started, in clock ticks after the boot (/proc/PID/stat): with the pid, this
    // tells a restarted tool from the one before.
    unsigned long long startTicks = 0;
};

// The OrvLmServiceTool processes below `procRoot` (normally "/proc"), lowest pid first; only
// those of `uid` when it is given.
std::vector<RunningTool> RunningTools(const std::string& procRoot, std::optional<uid_t> uid);

struct DeviceRootChoice {
    std::string root;
    // How it was found, for messages: "DEVICE_ROOT", "the running OrvLmServiceTool (pid N)",
    // "the system service's root", "the per-user default".
    std::string how;
};

// The device root by the order above; `deviceRoot` is the value of DEVICE_ROOT (null when
// unset), `perUserDefault` the root the layer maps to without it.
DeviceRootChoice ChooseDeviceRoot(const char* deviceRoot, const std::vector<RunningTool>& tools,
                                  const std::string& systemRoot, const std::string& perUserDefault);

// The device root chosen for this process (DEVICE_ROOT is then set to it, so that the layer's
// mapping yields the tool's own paths) and the tool's files below it.
DeviceLocations LocateDeviceFiles(DeviceRootChoice* choice = nullptr);

// The first of root, log directory and command directory that does not exist, with what it
// is, e.g. "the command directory /x/Hard Disk/ORVANE/LM40xxRemoteControl"; empty when all do.
std::string FirstMissingFolder(const DeviceLocations& locations);

}  // namespace operator_tools
