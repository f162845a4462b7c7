// Wide formatted output to standard output, in UTF-8.
//
// The format and the %s arguments are wide strings (the device's convention for wide output);
// %S takes a narrow string, %i %d %u %x an int, %li %ld %lu a long, %% a percent sign. Other
// conversions are written as they stand. Returns the number of bytes written, or -1.
#pragma once

#include "win_types.h"

int wprintf(const WCHAR* format, ...);
