#include "missing_folder.h"

#include <sys/stat.h>

#include <mutex>
#include <set>

#include "device_path.h"
#include "kernel/notice.h"

namespace device {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first folder on the way from the root down to `folder` that is not there, or empty.
std::string FirstMissing(const std::string& root, const std::string& folder) {
    if (!IsDirectory(root)) return root;
    std::size_t at = root.size();
    while (at < folder.size()) {
        std::size_t next = folder.find('/', at + 1);
        if (next == std::string::npos) next = folder.size();
        std::string step = folder.substr(0, next);
        if (next > at + 1 && !IsDirectory(step)) return step;
        at = next;
    }
    return {};
}

std::string DevicePathOf(const std::string& root, const std::string& path) {
    std::string device = path.substr(root.size());
    for (char& c : device) {
        if (c == '/') c = '\\';
    }
    return device;
}

}  // namespace

void ReportMissingFolder(const std::string& folder) {
    std::string root = DeviceRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/" || folder.compare(0, root.size(), root) != 0 ||
        (folder.size() > root.size() && folder[root.size()] != '/')) {
        return;
    }
    std::string missing = FirstMissing(root, folder);
    if (missing.empty()) return;

    static std::mutex mutex;
    static std::set<std::string> told;
    {
        std::lock_guard lock(mutex);
        if (!told.insert(missing).second) return;
    }
    if (missing == root) {
        Notice("files",
               "the device root %s does not exist (DEVICE_ROOT): nothing on the device's "
               "storage can be read, written or watched until it is made",
               root.c_str());
    } else {
        Notice("files",
               "the device folder %s (%s) does not exist: nothing in it can be read, written "
               "or watched until it is made",
               DevicePathOf(root, missing).c_str(), missing.c_str());
    }
}

}  // namespace device
