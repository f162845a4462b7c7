#include "device_root.h"

#include <cstdlib>

namespace device {

std::string DeviceRoot() {
    const char* root = std::getenv("DEVICE_ROOT");
    if (root != nullptr && *root != '\0') return root;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && *data == '/') return std::string(data) + "/orvlm-device";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/orvlm-device";
}

std::string DeviceRootPrefix() {
    std::string root = DeviceRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root == "/" ? std::string() : root;
}

}  // namespace device
