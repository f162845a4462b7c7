// The wait-abort signals: SIGINT and SIGTERM as an abort of the process's waits.
//
// Not the end signals of a windowed program (startup/winmain), which become close requests to
// its windows; these serve a program without windows, such as the player. While armed (a media
// graph is playing, for one), the first SIGINT or SIGTERM does not end the process: from then on
// every wait of the process fails at once with ERROR_OPERATION_ABORTED, which the programs treat
// like any failed wait, so they wind down the orderly way. Disarming restores the default actions.
#pragma once

namespace device {

void ArmWaitAbortSignals();
void DisarmWaitAbortSignals();
// The descriptor a wait polls besides its objects, or -1 while disarmed.
int WaitAbortSignalFd();
bool WaitAbortSignalReceived();

}  // namespace device
