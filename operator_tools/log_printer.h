// The log printed as UTF-8 text as it is read: a piece at a time, whatever the number of
// lines, so that printing a long stretch of the log costs no more memory than a short one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace operator_tools {

// Appends the UTF-8 form of UTF-16LE `bytes` (whole units) to `out`, character for character
// as device::Utf8TextFromWide gives it: a lone surrogate becomes U+FFFD.
void AppendUtf8OfLogText(std::string& out, std::string_view bytes);

struct PrintedLines {
    bool read = true;       // false: a read failed (errno tells why)
    std::uint64_t end = 0;  // the offset just after the last line feed printed
};

// Prints the log's lines between the offsets `begin` (a line's start) and `end` to `out`,
// each ended by a line feed. `withRest`: a last line without its line feed is printed too
// (in whole characters, see LogLineSplitter::Rest); otherwise it is left for a later read.
PrintedLines PrintLogLines(int fd, std::uint64_t begin, std::uint64_t end, bool withRest,
                           std::FILE* out);

}  // namespace operator_tools
