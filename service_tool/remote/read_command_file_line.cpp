#include "command_file_line.h"
#include "event_log.h"

namespace {

// Units read at a time; the line may be any longer.
constexpr UINT kPieceUnits = 4096;

struct ActionKeyword {
    LPCWSTR keyword;
    RemoteCommand command;
};

// In the order of the tests: the one tested last wins, wherever the keywords stand.
constexpr ActionKeyword kActionKeywords[] = {
    {kRestartDeviceKeyword, RestartDevice},
    {kRestartRuntimeKeyword, RestartRuntime},
    {kConfigureRuntimeKeyword, ConfigureRuntime},
};
constexpr int kActionCount = sizeof kActionKeywords / sizeof kActionKeywords[0];

int LongestKeyword() {
    int longest = 0;
    for (const ActionKeyword& action : kActionKeywords) {
        int length = CString(action.keyword).GetLength();
        if (length > longest) longest = length;
    }
    return longest;
}

}  // namespace

CommandFileLine ReadCommandFileLine(CStdioFile& file) {
    CommandFileLine line;
    BOOL found[kActionCount] = {};
    // A keyword may span two pieces: the units of the text so far that could begin one are
    // searched again together with the next piece.
    const int carried = LongestKeyword() - 1;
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
        for (int i = 0; i < kActionCount; ++i) {
            if (window.Find(kActionKeywords[i].keyword) >= 0) found[i] = TRUE;
        }
        window = window.Mid(window.GetLength() - carried, carried);
        if (lineEnds) break;
    }
    for (int i = 0; i < kActionCount; ++i) {
        if (found[i]) line.command = kActionKeywords[i].command;
    }
    return line;
}
