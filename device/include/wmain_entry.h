// The wide-character program entry and what the start-up around it provides.
//
// Start-up (main) hands wmain the argument count and a null-terminated vector of UTF-16
// arguments: element 0 is the program's own full path, the others are the process arguments,
// each converted from its bytes so that bytes which are not UTF-8 survive the way back to the
// file system (see support/wide_string.h), with every double quote removed. Standard output is
// line-buffered UTF-8; "\r\n" line ends reach it unchanged. wmain's result is the exit
// status, 1 in place of 0 when output was lost (standard_streams.h). When the program's own
// path cannot be had, the process ends with status -3 (253 as an 8-bit exit status) before wmain
// runs; when the vector cannot be allocated, with -4 (252).
#pragma once

#include <string>

#include "win_types.h"

int wmain(int argc, WCHAR* argv[]);

namespace device {

inline constexpr int kStartupNoOwnPath = -3;
inline constexpr int kStartupNoArgumentVector = -4;

// Removes every double quote from an argument, as the device's start-up does once it has cut
// its command line into arguments: a caller that quotes a path passes it with its quotes, and
// a quoted stretch joins the text around it. Linux has cut the arguments already.
void RemoveQuotes(std::u16string* argument);

}  // namespace device
