#include "wide_stdio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/wide_format.h"
#include "support/wide_string.h"

int wprintf(const WCHAR* format, ...) {
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    std::string out = device::Utf8FromWide(device::FormatWide(format, args));
    va_end(args);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return -1;
    return static_cast<int>(out.size());
}
