// The device's root "\": the Linux directory named by DEVICE_ROOT; when it is unset,
// $XDG_DATA_HOME/orvlm-device (or ~/.local/share/orvlm-device). Read anew at each call.
#pragma once

#include <string>

namespace device {

std::string DeviceRoot();

}  // namespace device
