// The layer's one printf engine over wide text: CString::Format and wprintf both format
// through it.
//
// The format and the %s arguments are wide; %S and %hs take a narrow (UTF-8) string, %c a
// character; %d %i %u %x %X %o take an int, with h, l, ll or z before them the usual sizes;
// flags (- + space 0 #), a width and a precision, either also as *, work as in printf. A null
// string shows as "(null)". An unknown conversion, and a % that ends the format, are kept as
// they stand, so a stray % shows.
#pragma once

#include <cstdarg>
#include <string>

namespace device {

std::u16string FormatWide(const char16_t* format, va_list args);

}  // namespace device
