// The command directory watcher: the body of the tool's second thread.
#include "watch_thread.h"

#include "command_processor.h"
#include "event_log.h"
#include "fixed_locations.h"
#include "log_texts.h"
#include "mfc_string.h"
#include "tool_ending.h"

DWORD WatchLostStatus = 0;

namespace {

// Reports since the last processed one. Only the watcher thread touches it.
DWORD changeCounter = 0;

}  // namespace

DWORD WINAPI WatchThreadProc(LPVOID parameter) {
    const auto* watchedDirectory = static_cast<LPCWSTR>(parameter);
    CString finalMessage;
    HANDLE change =
        FindFirstChangeNotificationW(watchedDirectory, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE) {
        finalMessage = kLogFirstNotificationFailed;
    } else if (change == 0) {
        finalMessage = kLogFirstNotificationNull;
    } else {
        // The tool's end is waited for beside the changes, behind them: a change already
        // reported is still handed to the processor, which stops before it touches the file.
        HANDLE waited[2] = {change, ToolEndingEvent};
        const DWORD waitedCount = ToolEndingEvent != 0 ? 2 : 1;
        for (;;) {
            DWORD waitStatus = WaitForMultipleObjects(waitedCount, waited, FALSE, INFINITE);
            if (waitStatus == WAIT_OBJECT_0 + 1) return ERROR_SUCCESS;
            ++changeCounter;
            if (waitStatus != WAIT_OBJECT_0) {
                finalMessage = kLogUnhandledWaitStatus;
                break;
            }
            WriteLog(kLogWatchDirChanged);
            DWORD origin = CHANGE_ORIGIN_ELSEWHERE;
            GetChangeNotificationOrigin(change, &origin);
            if (changeCounter >= 2 && origin == CHANGE_ORIGIN_THIS_PROCESS) {
                // The report of the processor's own reset of the command file, and nothing else.
                changeCounter = 0;
            } else {
                // Also on a skipped turn when someone wrote while the last action ran.
                changeCounter = 1;
                BOOL fileRewritten = FALSE;
                // The command file lies in the directory this watcher was given.
                ExecuteStateCommand(CString(watchedDirectory) + CString(kCommandFileName),
                                    &fileRewritten);
                // Without a reset no report of our own follows, so the next report is an
                // outside change and must be processed too.
                if (!fileRewritten) changeCounter = 0;
            }
            if (!FindNextChangeNotification(change)) {
                finalMessage = kLogNextNotificationFailed;
                break;
            }
        }
    }
    WriteLog(finalMessage);
    DWORD exitCode = GetLastError();
    if (change != INVALID_HANDLE_VALUE && change != 0 && !ToolIsEnding()) {
        WatchLostStatus = exitCode != ERROR_SUCCESS ? exitCode : 1;
    }
    return exitCode;
}
