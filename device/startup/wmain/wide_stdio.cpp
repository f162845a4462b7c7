#include "wide_stdio.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/wide_string.h"

int wprintf(const WCHAR* format, ...) {
    if (format == nullptr) return -1;
    std::u16string_view text(format, device::WideLength(format));
    std::string out;
    va_list args;
    va_start(args, format);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%' || i + 1 >= text.size()) {
            std::size_t end = text.find(u'%', i + 1);
            if (end == std::u16string_view::npos) end = text.size();
            out += device::Utf8FromWide(text.substr(i, end - i));
            i = end - 1;
            continue;
        }
        std::size_t start = i++;
        bool isLong = false;
        if (text[i] == u'l' && i + 1 < text.size()) {
            isLong = true;
            ++i;
        }
        char number[32];
        switch (text[i]) {
            case u'%':
                out += '%';
                break;
            case u's': {
                const WCHAR* value = va_arg(args, const WCHAR*);
                out += value == nullptr ? "(null)"
                                        : device::Utf8FromWide({value, device::WideLength(value)});
                break;
            }
            case u'S': {
                const char* value = va_arg(args, const char*);
                out += value == nullptr ? "(null)" : value;
                break;
            }
            case u'i':
            case u'd':
                if (isLong) {
                    std::snprintf(number, sizeof number, "%ld", va_arg(args, long));
                } else {
                    std::snprintf(number, sizeof number, "%d", va_arg(args, int));
                }
                out += number;
                break;
            case u'u':
            case u'x':
                if (isLong) {
                    std::snprintf(number, sizeof number, text[i] == u'u' ? "%lu" : "%lx",
                                  va_arg(args, unsigned long));
                } else {
                    std::snprintf(number, sizeof number, text[i] == u'u' ? "%u" : "%x",
                                  va_arg(args, unsigned));
                }
                out += number;
                break;
            default:
                out += device::Utf8FromWide(text.substr(start, i - start + 1));
                break;
        }
    }
    va_end(args);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return -1;
    return static_cast<int>(out.size());
}
