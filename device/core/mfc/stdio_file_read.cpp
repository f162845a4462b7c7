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
//
// CStdioFile::ReadString into a buffer of n units: at most n - 1 units of the line at the
// current position, in one read.
//
//   1. Read up to 2 * (n - 1) bytes; u = bytes / 2 code units (an odd last byte is not used).
//   2. The units up to and with the first line feed are taken, or all u when there is none.
//   3. A zero follows them; the position becomes just behind the last unit taken.
//   4. The result is the buffer, or null when no unit was taken (the end of the file).
// Fewer than n - 1 units without a line feed means the end of the file, as a piece of fewer
// than 128 units does above. A zero unit is taken like any other; the text the caller sees
// ends before it. So a line of any length can be read piece by piece in bounded memory.
#include <algorithm>

#include "file_position.h"
#include "mfc_stdio_file.h"
#include "win_files.h"

namespace {

constexpr DWORD kPieceUnits = 128;
// Keeps the byte count of one read within a DWORD.
constexpr DWORD kMostUnitsAtOnce = 0x40000000;

}  // namespace

BOOL CStdioFile::ReadString(CString& text) {
    text.Empty();
    if (!IsOpen()) return FALSE;
    WritePending();
    std::uint64_t start = device::Position(handle_);

    CString::Text line;
    bool lineFeedFound = false;
    for (;;) {
        unsigned char bytes[kPieceUnits * 2];
        DWORD got = 0;
        if (!ReadFile(handle_, bytes, sizeof bytes, &got, nullptr)) got = 0;
        DWORD units = got / 2;
        DWORD taken = 0;
        for (; taken < units; ++taken) {
            auto unit = static_cast<WCHAR>(bytes[2 * taken] | (bytes[2 * taken + 1] << 8));
            if (unit == u'\n') {
                lineFeedFound = true;
                break;
            }
            line += unit;
        }
        if (lineFeedFound || units < kPieceUnits) break;
    }
    line.resize(std::min(line.size(), line.find(WCHAR(0))));
    if (lineFeedFound) device::MoveTo(handle_, start + 2 * (line.size() + 1));
    text = CString(std::move(line));
    return text.IsEmpty() ? FALSE : TRUE;
}

LPWSTR CStdioFile::ReadString(LPWSTR text, UINT maxUnits) {
    if (text == nullptr || maxUnits == 0) return nullptr;
    text[0] = 0;
    if (!IsOpen() || maxUnits == 1) return nullptr;
    WritePending();
    std::uint64_t start = device::Position(handle_);
    // The units are read straight into the caller's buffer and put in order there.
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    DWORD room = std::min<DWORD>(maxUnits - 1, kMostUnitsAtOnce);
    DWORD got = 0;
    if (!ReadFile(handle_, bytes, room * 2, &got, nullptr)) got = 0;
    DWORD units = got / 2;
    DWORD taken = 0;
    while (taken < units) {
        auto unit = static_cast<WCHAR>(bytes[2 * taken] | (bytes[2 * taken + 1] << 8));
        text[taken++] = unit;
        if (unit == u'\n') break;
    }
    text[taken] = 0;
    if (static_cast<std::uint64_t>(taken) * 2 != got) device::MoveTo(handle_, start + 2 * taken);
    return taken > 0 ? text : nullptr;
}
