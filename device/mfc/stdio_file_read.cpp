// CStdioFile::ReadString: one line at the current position, read in pieces of 128 code units.
//
//   1. Remember the position P. Read up to 256 bytes; u = bytes / 2 code units (an odd last
//      byte is not used).
//   2. A line feed among them ends the text before it. Fewer than 128 units without one: the
//      text takes them all and the end of the file is reached. 128 units without one: the text
//      takes them and reading goes on.
//   3. A zero code unit in the text ends it there.
//   4. After a line feed the position becomes P + 2 * (text length + 1), just behind the line
//      feed when the text held no zero unit; at the end of the file it stays at the end.
// No byte-order mark is recognised and no carriage return removed.
#include <algorithm>

#include "mfc_stdio_file.h"
#include "win_files.h"

namespace {

constexpr DWORD kPieceUnits = 128;

}  // namespace

BOOL CStdioFile::ReadString(CString& text) {
    text.Empty();
    if (!IsOpen()) return FALSE;
    WritePending();
    LONG high = 0;
    DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
    std::uint64_t start = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;

    std::u16string line;
    bool lineFeedFound = false;
    for (;;) {
        unsigned char bytes[kPieceUnits * 2];
        DWORD got = 0;
        if (!ReadFile(handle_, bytes, sizeof bytes, &got, nullptr)) got = 0;
        DWORD units = got / 2;
        DWORD taken = 0;
        for (; taken < units; ++taken) {
            auto unit = static_cast<char16_t>(bytes[2 * taken] | (bytes[2 * taken + 1] << 8));
            if (unit == u'\n') {
                lineFeedFound = true;
                break;
            }
            line += unit;
        }
        if (lineFeedFound || units < kPieceUnits) break;
    }
    line.resize(std::min(line.size(), line.find(u'\0')));
    if (lineFeedFound) {
        std::uint64_t next = start + 2 * (line.size() + 1);
        LONG nextHigh = static_cast<LONG>(next >> 32);
        SetFilePointer(handle_, static_cast<LONG>(next & 0xFFFFFFFF), &nextHigh, FILE_BEGIN);
    }
    text = CString(std::move(line));
    return text.IsEmpty() ? FALSE : TRUE;
}
