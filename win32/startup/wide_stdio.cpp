// wprintf of the programs on Win32: the layer's formatter, its UTF-8 to standard output.
#include "wide_stdio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/wide_format.h"
#include "support/wide_string.h"

namespace win32 {

int WidePrintf(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = device::FormatWide(reinterpret_cast<const char16_t*>(format), args);
    va_end(args);
    std::string bytes = device::Utf8FromWide(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return -1;
    return static_cast<int>(bytes.size());
}

}  // namespace win32
