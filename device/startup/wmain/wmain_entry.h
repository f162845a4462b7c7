// The wide-character program entry and what the start-up around it provides.
//
// Start-up (main) hands wmain the argument count and a null-terminated vector of UTF-16
// arguments: element 0 is the program's own full path, the others are the process arguments,
// each converted from its bytes so that bytes which are not UTF-8 survive the way back to the
// file system (see kernel/wide_string.h). Standard output is line-buffered UTF-8; "\r\n" line
// ends reach it unchanged. wmain's result is the exit status. When the program's own path
// cannot be had, the process ends with status -3 (253 as an 8-bit exit status) before wmain
// runs; when the vector cannot be allocated, with -4 (252).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win_types.h"

int wmain(int argc, WCHAR* argv[]);

namespace device {

inline constexpr int kStartupNoOwnPath = -3;
inline constexpr int kStartupNoArgumentVector = -4;

// Splits one command-line string into arguments the way the device's start-up does: white
// space (blank or tab) cuts arguments; each double quote switches quoting on or off and white
// space inside quotes does not cut; there is no escape character; every double quote is then
// removed from the argument; an unterminated quote runs to the end of the line.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

}  // namespace device
