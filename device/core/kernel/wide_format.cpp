#include "wide_format.h"

#include <cstdio>
#include <string>

#include "support/wide_string.h"

namespace device {

namespace {

struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    char conversion = 0;
};

bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'0' || c == u'#'; }

int ReadNumber(const char16_t*& p, va_list& args) {
    if (*p == u'*') {
        ++p;
        return va_arg(args, int);
    }
    int value = 0;
    while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
    return value;
}

Directive ReadDirective(const char16_t*& p, va_list& args) {
    Directive directive;
    while (IsFlag(*p)) directive.flags += static_cast<char>(*p++);
    if (*p == u'*' || (*p >= u'0' && *p <= u'9')) {
        directive.width = ReadNumber(p, args);
        if (directive.width < 0) {
            directive.flags += '-';
            directive.width = -directive.width;
        }
    }
    if (*p == u'.') {
        ++p;
        directive.precision = ReadNumber(p, args);
    }
    while (*p == u'h' || *p == u'l' || *p == u'z') directive.length += static_cast<char>(*p++);
    // A character beyond ASCII is no conversion, whatever its low byte.
    if (*p != 0) {
        directive.conversion = *p < 0x80 ? static_cast<char>(*p) : '?';
        ++p;
    }
    return directive;
}

void Pad(std::u16string& out, const std::u16string& text, const Directive& directive) {
    std::size_t width = directive.width > 0 ? static_cast<std::size_t>(directive.width) : 0;
    std::size_t fill = width > text.size() ? width - text.size() : 0;
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left) out.append(fill, u' ');
    out += text;
    if (left) out.append(fill, u' ');
}

std::u16string StringArgument(const Directive& directive, va_list& args) {
    bool narrow = directive.conversion == 'S' || directive.length == "h";
    std::u16string text;
    if (narrow) {
        const char* s = va_arg(args, const char*);
        text = s != nullptr ? WideFromUtf8(s) : u"(null)";
    } else {
        const char16_t* s = va_arg(args, const char16_t*);
        text = s != nullptr ? std::u16string(s) : u"(null)";
    }
    if (directive.precision >= 0 && text.size() > static_cast<std::size_t>(directive.precision)) {
        text.resize(static_cast<std::size_t>(directive.precision));
    }
    return text;
}

std::u16string NumberArgument(const Directive& directive, va_list& args) {
    std::string format = "%" + directive.flags;
    if (directive.width >= 0) format += std::to_string(directive.width);
    if (directive.precision >= 0) format += "." + std::to_string(directive.precision);
    char buffer[128];
    bool isSigned = directive.conversion == 'd' || directive.conversion == 'i';
    if (directive.length == "ll" || directive.length == "l" || directive.length == "z") {
        format += "ll";
        format += directive.conversion;
        if (isSigned) {
            long long value = directive.length == "ll" ? va_arg(args, long long)
                              : directive.length == "l"
                                  ? va_arg(args, long)
                                  : static_cast<long long>(va_arg(args, long));
            std::snprintf(buffer, sizeof buffer, format.c_str(), value);
        } else {
            unsigned long long value = directive.length == "ll" ? va_arg(args, unsigned long long)
                                                                : va_arg(args, unsigned long);
            std::snprintf(buffer, sizeof buffer, format.c_str(), value);
        }
    } else {
        format += directive.conversion;
        if (isSigned) {
            std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, int));
        } else {
            std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, unsigned int));
        }
    }
    return WideFromUtf8(buffer);
}

}  // namespace

std::u16string FormatWide(const char16_t* format, va_list args) {
    std::u16string out;
    va_list walk;
    va_copy(walk, args);
    for (const char16_t* p = format != nullptr ? format : u""; *p != 0;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        const char16_t* start = p++;
        Directive directive = ReadDirective(p, walk);
        switch (directive.conversion) {
            case '%':
                out += u'%';
                break;
            case 'c':
                Pad(out, std::u16string(1, static_cast<char16_t>(va_arg(walk, int))), directive);
                break;
            case 's':
            case 'S':
                Pad(out, StringArgument(directive, walk), directive);
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                out += NumberArgument(directive, walk);
                break;
            default:
                // An unknown conversion, or a % that ends the format, is kept as it stands,
                // so a stray % shows.
                out.append(start, p);
                break;
        }
    }
    va_end(walk);
    return out;
}

}  // namespace device
