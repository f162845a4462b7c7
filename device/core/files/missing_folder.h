// Telling a user that the device's storage is not there.
//
// The programs stay silent when a file or directory cannot be opened (the tool logs, but its
// log lives on that storage too). When the cause is a missing folder at or below the device
// root, a notice (kernel/notice.h) names the first missing one, once per folder and process:
//   the device root itself           "the device root /x does not exist (DEVICE_ROOT) ..."
//   a folder below it                "the device folder \Hard Disk\ORVANE (/x/Hard Disk/ORVANE)
//                                     does not exist ..."
// Paths outside the device root are not the device's storage and are never reported.
#pragma once

#include <string>

namespace device {

// Called after an open or a watch below `folder` failed because something was not found;
// `folder` is the Linux path of the directory that should hold the file, or be watched.
void ReportMissingFolder(const std::string& folder);

}  // namespace device
