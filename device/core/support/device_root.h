// The device's root "\": the Linux directory named by DEVICE_ROOT; when it is unset,
// $XDG_DATA_HOME/orvlm-device (or ~/.local/share/orvlm-device). Read anew at each call.
#pragma once

#include <string>

namespace device {

std::string DeviceRoot();
// What a path below the device root begins with: the root without its trailing slashes, and
// nothing for a root that is "/" (whose "\x" is "/x").
std::string DeviceRootPrefix();

}  // namespace device
