// Where the device's paths live on Linux.
//
// The device's root "\" is the Linux directory named by DEVICE_ROOT; when it is unset, it is
// $XDG_DATA_HOME/orvlm-device (or ~/.local/share/orvlm-device). A device path has at most 259
// UTF-16 units (MAX_PATH less the terminator); a longer one cannot be opened.
//
//   "\Hard Disk\ORVANE\x.log"  ->  $DEVICE_ROOT/Hard Disk/ORVANE/x.log
//   "music\a.mp3"              ->  music/a.mp3 (relative to the working directory)
//   "/home/user/a.mp3"         ->  /home/user/a.mp3 (a Linux path is taken as it is)
//
// A path that contains a backslash is a device path: its backslashes become slashes, and one
// that begins with a backslash lies under the device root. A path without backslashes is already
// a Linux path. Names are converted to UTF-8 so that any Linux name round-trips (see
// support/wide_string.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kernel/result.h"
#include "support/device_root.h"
#include "win_types.h"

namespace device {

inline constexpr std::size_t kMaxPathUnits = MAX_PATH - 1;

// The Linux path for a device path; ERROR_PATH_NOT_FOUND when the path is empty,
// ERROR_FILENAME_EXCED_RANGE when it is too long.
Result<std::string> LinuxPathOf(std::u16string_view devicePath);
// The same for the layer's other folders and the operator's tools: nothing, with the last
// error set, on a refused path.
std::optional<std::string> LinuxPathFromDevicePath(std::u16string_view devicePath);

}  // namespace device
