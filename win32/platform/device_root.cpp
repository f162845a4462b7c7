// The device root on Win32 is the current drive's root: the programs' "\Hard Disk\..." paths
// are the system's own. The runtime library asks for it only for its default endpoint.
#include <string>

namespace device {

std::string DeviceRoot() { return std::string(); }

std::string DeviceRootPrefix() { return std::string(); }

}  // namespace device
