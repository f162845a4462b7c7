#include "command_processor.h"
#include "event_log.h"
#include "is_file_locked.h"
#include "log_texts.h"
#include "mfc_stdio_file.h"
#include "read_command_file_line.h"
#include "remote_command.h"
#include "reset_command_file.h"
#include "runtime_client.h"
#include "tool_ending.h"
#include "win_kernel.h"
#include "win_power.h"

namespace {

constexpr int kFreeAttempts = 5;
constexpr DWORD kPauseBeforeAttemptMs = 1000;

}  // namespace

int ExecuteStateCommand(CString commandFilePath, BOOL* fileRewritten) {
    if (fileRewritten != nullptr) *fileRewritten = FALSE;
    WriteLog(kLogEnteringExecute);

    // Give the writer of the file time to close it. A reader that opens the file between a
    // probe that found it free and the read costs that attempt, not the command; when the
    // last probe found the file held, the read is still tried once.
    CStdioFile file;
    BOOL opened = FALSE;
    BOOL readTried = FALSE;
    for (int attempt = 0; attempt < kFreeAttempts && !opened; ++attempt) {
        if (!PauseUnlessToolEnds(kPauseBeforeAttemptMs)) {
            WriteLog(kLogToolEnding);
            return 0;
        }
        readTried = !IsFileLocked(commandFilePath);
        if (readTried) opened = file.Open(commandFilePath, CFile::modeRead | CFile::typeText);
    }
    if (!readTried) opened = file.Open(commandFilePath, CFile::modeRead | CFile::typeText);
    if (!opened) {
        WriteLog(FormatLogText(kLogOpenFileFailed, commandFilePath.GetString()));
        return 0;
    }
    WriteLog(kLogReadingFile);
    file.SeekToBegin();
    CommandFileLine line = ReadCommandFileLine(file);
    file.Close();

    RemoteCommand command = line.command;
    WriteLog(FormatLogText(kLogCommandFound, line.start.GetString()));
    if (command == None) return 1;

    // From the reset on the action is carried out, also when the tool is ending meanwhile.
    if (ToolIsEnding()) {
        WriteLog(kLogToolEnding);
        return 1;
    }
    // The file holds "standby" again before the action starts; the log says so once it does.
    ResetOutcome reset = ResetCommandFile(commandFilePath);
    if (fileRewritten != nullptr) *fileRewritten = reset != ResetNotOpened ? TRUE : FALSE;
    switch (reset) {
        case ResetDone:
            WriteLog(kLogFileReset);
            break;
        case ResetNotOpened:
            WriteLog(FormatLogText(kLogOpenFileFailed, commandFilePath.GetString()));
            break;
        case ResetWriteFailed:
            WriteLog(FormatLogText(kLogWriteFileFailed, commandFilePath.GetString()));
            break;
    }

    switch (command) {
        case RestartDevice:
            // A reset while the command stays in the file would fire again after the boot.
            if (reset != ResetDone) {
                WriteLog(kLogRebootWithheld);
                break;
            }
            WriteLog(kLogRebootInitiated);
            SyncStorage();
            if (!SetSystemPowerState(nullptr, POWER_STATE_RESET, POWER_FORCE)) {
                WriteLog(FormatLogText(kLogRebootFailed, static_cast<int>(GetLastError())));
            }
            break;
        case RestartRuntime:
            WriteLog(kLogRuntimeStartInitiated);
            if (StartStopSL(RestartRuntime) != 0) {
                WriteLog(kLogRuntimeStarted);
            } else {
                WriteLog(kLogRuntimeStartFailed);
            }
            break;
        case ConfigureRuntime:
        case None:
            break;
    }
    return 1;
}
