// Wide formatted output to standard output in UTF-8, through the layer's own formatter, as on
// Linux: %s takes a wide string. The C runtime's wprintf is not used: with MinGW's standard
// library it takes the ANSI conventions, where %s is narrow.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace win32 {

int WidePrintf(const WCHAR* format, ...);

}  // namespace win32

#define wprintf win32::WidePrintf
