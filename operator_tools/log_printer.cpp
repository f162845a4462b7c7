#include "log_printer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace operator_tools {
namespace {

constexpr std::size_t kPiece = 256 * 1024;  // even, so pieces keep the units aligned

char16_t UnitAt(const char* bytes) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[0]) |
                                 (static_cast<unsigned char>(bytes[1]) << 8));
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendCharacter(std::string& out, char32_t c) {
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

// The offset just after the last line feed unit in `bytes`, or 0.
std::size_t EndOfLastLine(std::string_view bytes) {
    for (std::size_t at = bytes.size() & ~std::size_t{1}; at >= 2; at -= 2) {
        if (bytes[at - 2] == '\n' && bytes[at - 1] == '\0') return at;
    }
    return 0;
}

// The bytes read, fewer than `length` where the log ends sooner (it was cut meanwhile); -1
// when the read fails.
ssize_t ReadAt(int fd, char* buffer, std::size_t length, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done & ~std::size_t{1});
}

}  // namespace

void AppendUtf8OfLogText(std::string& out, std::string_view bytes) {
    const char* at = bytes.data();
    const char* end = at + (bytes.size() & ~std::size_t{1});
    std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(end - at));
    std::size_t ascii = start;
    // Most of a log is ASCII: one byte per unit, taken four units at a time.
    while (at < end) {
        while (end - at >= 8) {
            std::uint64_t four;
            std::memcpy(&four, at, 8);
            if ((four & 0xFF80FF80FF80FF80ULL) != 0) break;
            out[ascii] = static_cast<char>(four);
            out[ascii + 1] = static_cast<char>(four >> 16);
            out[ascii + 2] = static_cast<char>(four >> 32);
            out[ascii + 3] = static_cast<char>(four >> 48);
            ascii += 4;
            at += 8;
        }
        if (at == end) break;
        char16_t unit = UnitAt(at);
        if (unit < 0x80) {
            out[ascii++] = static_cast<char>(unit);
            at += 2;
            continue;
        }
        // Past the first character that is not ASCII the text may grow beyond a byte a unit.
        out.resize(ascii);
        while (at < end) {
            unit = UnitAt(at);
            at += 2;
            if (unit < 0x80) {
                out.push_back(static_cast<char>(unit));
            } else if (IsHigh(unit) && at < end && IsLow(UnitAt(at))) {
                AppendCharacter(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                         (static_cast<char32_t>(UnitAt(at)) - 0xDC00));
                at += 2;
            } else {
                AppendCharacter(out, IsHigh(unit) || IsLow(unit) ? 0xFFFD : unit);
            }
        }
        return;
    }
    out.resize(ascii);
}

PrintedLines PrintLogLines(int fd, std::uint64_t begin, std::uint64_t end, bool withRest,
                           std::FILE* out) {
    PrintedLines printed;
    printed.end = begin;
    end &= ~std::uint64_t{1};  // a lone last byte is half a unit
    std::string pending;       // the line begun in an earlier piece, from its start
    std::string text;
    std::uint64_t offset = begin;
    while (offset < end) {
        std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, end - offset));
        std::size_t kept = pending.size();  // even: it begins after a line feed
        pending.resize(kept + length);
        ssize_t got = ReadAt(fd, pending.data() + kept, length, offset);
        if (got < 0) {
            printed.read = false;
            return printed;
        }
        pending.resize(kept + static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
        if (static_cast<std::size_t>(got) < length) end = offset;
        std::size_t lines = EndOfLastLine(std::string_view(pending).substr(kept));
        if (lines == 0) continue;  // still inside one line
        lines += kept;
        text.clear();
        AppendUtf8OfLogText(text, std::string_view(pending.data(), lines));
        std::fwrite(text.data(), 1, text.size(), out);
        pending.erase(0, lines);
        printed.end = offset - pending.size();
    }
    if (withRest && !pending.empty()) {
        std::size_t units = pending.size() & ~std::size_t{1};
        if (units >= 2 && IsHigh(UnitAt(pending.data() + units - 2))) units -= 2;
        text.clear();
        AppendUtf8OfLogText(text, std::string_view(pending.data(), units));
        if (!text.empty()) {
            text.push_back('\n');
            std::fwrite(text.data(), 1, text.size(), out);
        }
    }
    return printed;
}

}  // namespace operator_tools
