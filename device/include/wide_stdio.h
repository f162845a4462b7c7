// Wide formatted output to standard output, in UTF-8.
//
// The format and the %s arguments are wide strings (the device's convention for wide output);
// %S takes a narrow string, and the other conversions are CString::Format's, from the same
// engine (kernel/wide_format.h): %i %d %u %x with their sizes, widths and flags, %% a percent
// sign; others are written as they stand. Returns the number of bytes written, or -1.
#pragma once

#include "win_types.h"

int wprintf(const WCHAR* format, ...);
