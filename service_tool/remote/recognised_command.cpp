#include "remote_command.h"

RemoteCommand RecognisedCommand(const CString& line) {
    RemoteCommand command = None;
    if (line.Find(kRestartDeviceKeyword) >= 0) command = RestartDevice;
    if (line.Find(kRestartRuntimeKeyword) >= 0) command = RestartRuntime;
    if (line.Find(kConfigureRuntimeKeyword) >= 0) command = ConfigureRuntime;
    return command;
}
