#include "command_processor.h"
#include "event_log.h"
#include "is_file_locked.h"
#include "mfc_stdio_file.h"
#include "read_command_file_line.h"
#include "remote_command.h"
#include "reset_command_file.h"
#include "runtime_client.h"
#include "win_kernel.h"
#include "win_power.h"

namespace {

constexpr int kFreeAttempts = 5;
constexpr DWORD kPauseBeforeAttemptMs = 1000;

}  // namespace

int ExecuteStateCommand(CString commandFilePath, BOOL* fileRewritten) {
    if (fileRewritten != nullptr) *fileRewritten = FALSE;
    WriteLog(TEXT("Entering ExecuteStateCommand ..."));

    // Give the writer of the file time to close it; the read below is tried in any case.
    for (int attempt = 0; attempt < kFreeAttempts; ++attempt) {
        Sleep(kPauseBeforeAttemptMs);
        if (!IsFileLocked(commandFilePath)) break;
    }

    CStdioFile file;
    if (!file.Open(commandFilePath, CFile::modeRead | CFile::typeText)) {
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
            WriteLog(TEXT("Reboot WindowsCE initiated."));
            SyncStorage();
            SetSystemPowerState(nullptr, POWER_STATE_RESET, POWER_FORCE);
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
