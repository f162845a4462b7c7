// SIGINT and SIGTERM as a stop request to the process's waits.
//
// While armed (a media graph is playing, for one), the first SIGINT or SIGTERM does not end the
// process: from then on every wait of the process fails at once with ERROR_OPERATION_ABORTED,
// which the programs treat like any failed wait, so they wind down the orderly way. Disarming
// restores the default actions.
#pragma once

namespace device {

void ArmStopSignals();
void DisarmStopSignals();
// The descriptor a wait polls besides its objects, or -1 while disarmed.
int StopSignalFd();
bool StopSignalReceived();

}  // namespace device
