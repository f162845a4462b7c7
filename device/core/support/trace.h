// The layer's trace: with DEVICE_TRACE=FILE set, one line per platform call worth seeing,
// appended to FILE as "<pid> <area> <text>\n" with a single write, so lines of several
// threads and processes never mix.
#pragma once

namespace device {

bool TraceEnabled();
void Trace(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace device
