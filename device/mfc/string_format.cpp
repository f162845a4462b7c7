// CString::Format: the printf conversions the programs use, over wide text.
#include <cstdio>
#include <string>

#include "kernel/wide_string.h"
#include "mfc_string.h"

namespace {

// One parsed conversion. A width or precision of -1 means that none was given, which differs from
// 0: "%.0s" prints no text, "%s" prints the whole of it.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    char conversion = 0;
};

bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'0' || c == u'#'; }

// Moves p past the number. A star takes the number from the arguments, so args moves too; no
// digits at all give 0, as in "%.s".
int ReadNumber(const char16_t*& p, va_list& args) {
    if (*p == u'*') {
        ++p;
        return va_arg(args, int);
    }
    int value = 0;
    while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
    return value;
}

// Reads the parts in printf's fixed order and leaves p behind them: "%-8.3lX" gives flags "-",
// width 8, precision 3, length "l" and conversion X.
Spec ReadSpec(const char16_t*& p, va_list& args) {
    Spec spec;
    while (IsFlag(*p)) spec.flags += static_cast<char>(*p++);
    if (*p == u'*' || (*p >= u'0' && *p <= u'9')) {
        spec.width = ReadNumber(p, args);
        // A negative width can come from a star and means left alignment: -6 becomes the flag "-"
        // and width 6.
        if (spec.width < 0) {
            spec.flags += '-';
            spec.width = -spec.width;
        }
    }
    if (*p == u'.') {
        ++p;
        spec.precision = ReadNumber(p, args);
    }
    while (*p == u'h' || *p == u'l' || *p == u'z') spec.length += static_cast<char>(*p++);
    // At the end of the format p stays on the terminator, so FormatV's loop stops there instead of
    // running past it.
    spec.conversion = static_cast<char>(*p != 0 ? *p++ : 0);
    return spec;
}

// Widths count UTF-16 units and never cut: "abc" in width 5 gets two spaces, in width 2 none.
void Pad(std::u16string& out, const std::u16string& text, const Spec& spec) {
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t fill = width > text.size() ? width - text.size() : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left) out.append(fill, u' ');
    out += text;
    if (left) out.append(fill, u' ');
}

// Takes a pointer to bytes for S or hs, and one to UTF-16 text otherwise. Bytes are decoded as
// UTF-8.
std::u16string StringArgument(const Spec& spec, va_list& args) {
    bool narrow = spec.conversion == 'S' || spec.length == "h";
    std::u16string text;
    if (narrow) {
        const char* s = va_arg(args, const char*);
        text = s != nullptr ? device::WideFromUtf8(s) : u"(null)";
    } else {
        const char16_t* s = va_arg(args, const char16_t*);
        text = s != nullptr ? std::u16string(s) : u"(null)";
    }
    // The cut comes after decoding, so a precision counts UTF-16 units and not bytes.
    if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) {
        text.resize(static_cast<std::size_t>(spec.precision));
    }
    return text;
}

// Rebuilds a narrow format from the spec and lets snprintf do the work, padding included, so the
// result does not go through Pad. Flags "0", width 5 and 42 give "%05d" and "00042".
std::u16string NumberArgument(const Spec& spec, va_list& args) {
    std::string format = "%" + spec.flags;
    if (spec.width >= 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    char buffer[128];
    bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    // The argument is fetched with the type its length names and then widened, so that one "ll"
    // format fits the three cases.
    if (spec.length == "ll" || spec.length == "l" || spec.length == "z") {
        format += "ll";
        format += spec.conversion;
        if (isSigned) {
            long long value = spec.length == "ll"  ? va_arg(args, long long)
                              : spec.length == "l" ? va_arg(args, long)
                                                   : static_cast<long long>(va_arg(args, long));
            std::snprintf(buffer, sizeof buffer, format.c_str(), value);
        } else {
            unsigned long long value = spec.length == "ll" ? va_arg(args, unsigned long long)
                                                           : va_arg(args, unsigned long);
            std::snprintf(buffer, sizeof buffer, format.c_str(), value);
        }
    } else {
        format += spec.conversion;
        if (isSigned) {
            std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, int));
        } else {
            std::snprintf(buffer, sizeof buffer, format.c_str(), va_arg(args, unsigned int));
        }
    }
    return device::WideFromUtf8(buffer);
}

}  // namespace

void CString::FormatV(LPCWSTR format, va_list args) {
    std::u16string out;
    va_list walk;
    // Reading through a copy leaves the caller's list where it stood.
    va_copy(walk, args);
    for (const char16_t* p = format != nullptr ? format : u""; *p != 0;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        ++p;
        // Stars take their arguments here, ahead of the value itself, which is the order the
        // caller passed them in.
        Spec spec = ReadSpec(p, walk);
        switch (spec.conversion) {
            case '%':
                out += u'%';
                break;
            case 'c':
                Pad(out, std::u16string(1, static_cast<char16_t>(va_arg(walk, int))), spec);
                break;
            case 's':
            case 'S':
                Pad(out, StringArgument(spec, walk), spec);
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                out += NumberArgument(spec, walk);
                break;
            // A format that ends inside a conversion, such as "50%", drops the unfinished part.
            case 0:
                break;
            default:
                // An unknown conversion is kept as it stands, so a stray % shows.
                out += u'%';
                out += static_cast<char16_t>(spec.conversion);
                break;
        }
    }
    va_end(walk);
    // The text is replaced last, so an argument may point into this string's own old text while
    // the result is built.
    text_ = std::move(out);
}

void CString::Format(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}
