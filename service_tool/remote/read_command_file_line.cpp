#include "read_command_file_line.h"

#include "event_log.h"

namespace {

// Units read at a time; the line may be any longer.
constexpr UINT kPieceUnits = 4096;

static_assert(RestartDevice < RestartRuntime && RestartRuntime < ConfigureRuntime,
              "the commands' values follow the order in which their keywords are tested");

int LongestActionKeyword() {
    int longest = 0;
    for (LPCWSTR keyword :
         {kRestartDeviceKeyword, kRestartRuntimeKeyword, kConfigureRuntimeKeyword}) {
        int length = CString(keyword).GetLength();
        if (length > longest) longest = length;
    }
    return longest;
}

}  // namespace

CommandFileLine ReadCommandFileLine(CStdioFile& file) {
    CommandFileLine line;
    // A keyword may span two pieces: the units of the text so far that could begin one are
    // searched again together with the next piece.
    const int carried = LongestActionKeyword() - 1;
    CString window;
    WCHAR piece[kPieceUnits + 1];
    while (file.ReadString(piece, kPieceUnits + 1) != nullptr) {
        CString text(piece);
        int length = text.GetLength();
        // A short piece ended at a zero unit or at the end of the file.
        bool lineEnds = length < static_cast<int>(kPieceUnits);
        if (length > 0 && text.GetAt(length - 1) == TEXT('\n')) {
            text = text.Left(length - 1);
            lineEnds = true;
        }
        line.start += text.Left(kMaxLogMessageLength - line.start.GetLength());
        window += text;
        // The keywords are tested in the order of their values, so of all the keywords in the
        // line the one tested last is the greatest found in any part of it.
        RemoteCommand found = RecognisedCommand(window);
        if (found > line.command) line.command = found;
        window = window.Mid(window.GetLength() - carried, carried);
        if (lineEnds) break;
    }
    return line;
}
