#include "command_processor.h"
#include "event_log.h"
#include "is_file_locked.h"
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

const WCHAR kToolEnding[] = TEXT("Error: Tool ending, config file left unchanged.");

}  // namespace

int ExecuteStateCommand(CString commandFilePath, BOOL* fileRewritten) {
    if (fileRewritten != nullptr) *fileRewritten = FALSE;
    WriteLog(TEXT("Entering ExecuteStateCommand ..."));

    // Give the writer of the file time to close it. A reader that opens the file between a
    // probe that found it free and the read costs that attempt, not the command; when the
    // last probe found the file held, the read is still tried once.
    CStdioFile file;
    BOOL opened = FALSE;
    BOOL readTried = FALSE;
    for (int attempt = 0; attempt < kFreeAttempts && !opened; ++attempt) {
        if (!PauseUnlessToolEnds(kPauseBeforeAttemptMs)) {
            WriteLog(kToolEnding);
            return 0;
        }
        readTried = !IsFileLocked(commandFilePath);
        if (readTried) opened = file.Open(commandFilePath, CFile::modeRead | CFile::typeText);
    }
    if (!readTried) opened = file.Open(commandFilePath, CFile::modeRead | CFile::typeText);
    if (!opened) {
        WriteLog(FormatLogText(TEXT("Error: Open file (%s)."), commandFilePath.GetString()));
        return 0;
    }
    WriteLog(TEXT("Reading config file."));
    file.SeekToBegin();
    CommandFileLine line = ReadCommandFileLine(file);
    file.Close();

    RemoteCommand command = line.command;
    WriteLog(FormatLogText(TEXT("Config string found! Mode:%s"), line.start.GetString()));
    if (command == None) return 1;

    // From the reset on the action is carried out, also when the tool is ending meanwhile.
    if (ToolIsEnding()) {
        WriteLog(kToolEnding);
        return 1;
    }
    // The file holds "standby" again before the action starts; the log says so once it does.
    ResetOutcome reset = ResetCommandFile(commandFilePath);
    if (fileRewritten != nullptr) *fileRewritten = reset != ResetNotOpened ? TRUE : FALSE;
    switch (reset) {
        case ResetDone:
            WriteLog(TEXT("Reset config settings to Mode:Standby"));
            break;
        case ResetNotOpened:
            WriteLog(FormatLogText(TEXT("Error: Open file (%s)."), commandFilePath.GetString()));
            break;
        case ResetWriteFailed:
            WriteLog(FormatLogText(TEXT("Error: Write file (%s)."), commandFilePath.GetString()));
            break;
    }

    switch (command) {
        case RestartDevice:
            // A reset while the command stays in the file would fire again after the boot.
            if (reset != ResetDone) {
                WriteLog(
                    TEXT("Error: Reboot WindowsCE not initiated, config file keeps the "
                         "command."));
                break;
            }
            WriteLog(TEXT("Reboot WindowsCE initiated."));
            SyncStorage();
            if (!SetSystemPowerState(nullptr, POWER_STATE_RESET, POWER_FORCE)) {
                WriteLog(FormatLogText(TEXT("Error: Reboot WindowsCE failed: Code %d"),
                                       static_cast<int>(GetLastError())));
            }
            break;
        case RestartRuntime:
            WriteLog(TEXT("Starting Strell initiated."));
            if (StartStopSL(RestartRuntime) != 0) {
                WriteLog(TEXT("Error: Starting Strell successful."));
            } else {
                WriteLog(TEXT("Error: Starting Strell failed."));
            }
            break;
        case ConfigureRuntime:
        case None:
            break;
    }
    return 1;
}
