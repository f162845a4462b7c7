// The device's power call on Win32. Desktop Win32's SetSystemPowerState takes two flags and
// suspends; the device's takes a state name, state flags and options, and is declared here as
// an overload beside it. Only the reset is supported, and it goes where DEVICE_POWER says:
// record:FILE appends the same line as on Linux ("reset flags=0x00800000 options=0x1000");
// any other setting refuses with ERROR_NOT_SUPPORTED, so no test can ever restart a machine.
#pragma once

#include <windows.h>

#include "power_states.h"

BOOL SetSystemPowerState(LPCWSTR name, DWORD stateFlags, DWORD options);

// The layer's own call before a reset: on Win32 the files a program wrote through its handles
// are flushed by the system; nothing is left to do.
void SyncStorage();
