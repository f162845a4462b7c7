#include "device_locations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "files/device_path.h"
#include "fixed_locations.h"
#include "support/wide_string.h"

namespace operator_tools {
namespace {

constexpr char kToolName[] = "OrvLmServiceTool";

std::string LinuxPathOf(std::u16string devicePath) {
    std::string path = device::LinuxPathFromDevicePath(devicePath).value_or("");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder that this user may not look into is there all the same: what fails then is the
// open of a file in it, whose message names the missing right.
bool IsFolderOrClosed(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    return errno == EACCES;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BaseName(std::string path) {
    const std::string deleted = " (deleted)";  // a binary replaced by an upgrade
    if (path.size() > deleted.size() && path.ends_with(deleted)) {
        path.resize(path.size() - deleted.size());
    }
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program a process runs: its executable where this user may see it, else the first word
// of its command line (the tool of another user, the service seen by a member).
bool RunsTheTool(const std::string& process) {
    char target[4096];
    ssize_t length = readlink((process + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0)
        return BaseName(std::string(target, static_cast<std::size_t>(length))) == kToolName;
    std::string commandLine = FileText(process + "/cmdline");
    return !commandLine.empty() && BaseName(commandLine.c_str()) == kToolName;
}

std::map<std::string, std::string> EnvironmentOf(const std::string& environ) {
    std::map<std::string, std::string> variables;
    std::size_t begin = 0;
    while (begin < environ.size()) {
        std::size_t end = environ.find('\0', begin);
        if (end == std::string::npos) end = environ.size();
        std::string entry = environ.substr(begin, end - begin);
        std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        begin = end + 1;
    }
    return variables;
}

// The root the layer maps to in a process with that environment (device/core/files/device_path).
std::string RootOfEnvironment(const std::map<std::string, std::string>& variables) {
    auto value = [&](const char* name) {
        auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
    };
    if (!value("DEVICE_ROOT").empty()) return value("DEVICE_ROOT");
    if (value("XDG_DATA_HOME").starts_with('/')) return value("XDG_DATA_HOME") + "/orvlm-device";
    return value("HOME") + "/.local/share/orvlm-device";
}

unsigned long long StartTicksOf(const std::string& process) {
    std::string stat = FileText(process + "/stat");
    std::size_t end = stat.rfind(')');  // the name may hold spaces and parentheses
    if (end == std::string::npos) return 0;
    const char* field = stat.c_str() + end + 2;  // the state, the 3rd field
    for (int skipped = 3; skipped < 22 && *field != '\0'; ++skipped) {
        field = std::strchr(field, ' ');
        if (field == nullptr) return 0;
        ++field;
    }
    return std::strtoull(field, nullptr, 10);
}

// The system root counts where its command directory exists, also when this user may not
// look into it: then the operator learns that the right is missing, not that nothing is there.
bool SystemRootInUse(const std::string& systemRoot) {
    std::string directory = device::Utf8FromWide(kWatchedDirectory);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    directory = systemRoot + directory.substr(0, directory.size() - 1);
    struct stat info {};
    if (stat(directory.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    return errno == EACCES && IsDirectory(systemRoot);
}

}  // namespace

std::vector<RunningTool> RunningTools(const std::string& procRoot, std::optional<uid_t> uid) {
    std::vector<RunningTool> tools;
    DIR* processes = opendir(procRoot.c_str());
    if (processes == nullptr) return tools;
    while (dirent* entry = readdir(processes)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::string process = procRoot + "/" + entry->d_name;
        struct stat info {};
        if (stat(process.c_str(), &info) != 0 || (uid && info.st_uid != *uid)) continue;
        if (!RunsTheTool(process)) continue;
        RunningTool tool;
        tool.pid = static_cast<pid_t>(pid);
        tool.uid = info.st_uid;
        // An environment that cannot be read is empty: that of another user, or of a process
        // that has just ended.
        std::string environ = FileText(process + "/environ");
        if (!environ.empty()) tool.root = RootOfEnvironment(EnvironmentOf(environ));
        tool.startTicks = StartTicksOf(process);
        tools.push_back(tool);
    }
    closedir(processes);
    std::sort(tools.begin(), tools.end(),
              [](const RunningTool& a, const RunningTool& b) { return a.pid < b.pid; });
    return tools;
}

DeviceRootChoice ChooseDeviceRoot(const char* deviceRoot, const std::vector<RunningTool>& tools,
                                  const std::string& systemRoot,
                                  const std::string& perUserDefault) {
    if (deviceRoot != nullptr && *deviceRoot != '\0') return {deviceRoot, "DEVICE_ROOT"};
    for (const RunningTool& tool : tools) {
        if (tool.root) {
            return {*tool.root,
                    "the running OrvLmServiceTool (pid " + std::to_string(tool.pid) + ")"};
        }
    }
    if (SystemRootInUse(systemRoot)) return {systemRoot, "the system service's root"};
    return {perUserDefault, "the per-user default"};
}

DeviceLocations LocateDeviceFiles(DeviceRootChoice* choice) {
    const char* deviceRoot = std::getenv("DEVICE_ROOT");
    // The running tools are looked for only when DEVICE_ROOT does not name the root: reading
    // all of /proc took most of a short call's time.
    bool named = deviceRoot != nullptr && *deviceRoot != '\0';
    DeviceRootChoice chosen = ChooseDeviceRoot(
        deviceRoot, named ? std::vector<RunningTool>{} : RunningTools("/proc", geteuid()),
        kSystemDeviceRoot, device::DeviceRoot());
    setenv("DEVICE_ROOT", chosen.root.c_str(), 1);
    DeviceLocations locations;
    locations.root = LinuxPathOf(u"\\");
    chosen.root = locations.root;
    if (choice != nullptr) *choice = chosen;
    locations.logDirectory = LinuxPathOf(kLogDirectory);
    locations.logFile = LinuxPathOf(std::u16string(kLogDirectory) + kLogFileName);
    locations.commandDirectory = LinuxPathOf(kWatchedDirectory);
    locations.commandFile = LinuxPathOf(std::u16string(kWatchedDirectory) + kCommandFileName);
    return locations;
}

std::string FirstMissingFolder(const DeviceLocations& locations) {
    if (!IsFolderOrClosed(locations.root)) return "the device root " + locations.root;
    if (!IsFolderOrClosed(locations.logDirectory)) {
        return "the log directory " + locations.logDirectory;
    }
    if (!IsFolderOrClosed(locations.commandDirectory)) {
        return "the command directory " + locations.commandDirectory;
    }
    return {};
}

}  // namespace operator_tools
