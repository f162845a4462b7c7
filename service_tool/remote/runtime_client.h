// The client that asks the PLC runtime on this controller to change its state.
#pragma once

// requestType: RestartRuntime (2) asks for run, ConfigureRuntime (3) for configuration mode.
// Returns 1 when the runtime accepted the state change, 0 otherwise; the cause of a failure
// goes to the event log.
int StartStopSL(int requestType);
