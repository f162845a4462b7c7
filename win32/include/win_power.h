// The device's power call on Win32. Desktop Win32's SetSystemPowerState takes two flags and
// suspends; the device's takes a state name, state flags and options, and is declared here as
// an overload beside it. Only the reset is supported, and it goes where DEVICE_POWER says:
// record:FILE appends the same line as on Linux ("reset flags=0x00800000 options=0x1000");
// any other setting refuses with ERROR_NOT_SUPPORTED, so no test can ever restart a machine.
#pragma once

#include <windows.h>

#define POWER_STATE_ON 0x00010000u
#define POWER_STATE_OFF 0x00020000u
#define POWER_STATE_CRITICAL 0x00040000u
#define POWER_STATE_BOOT 0x00080000u
#define POWER_STATE_IDLE 0x00100000u
#define POWER_STATE_SUSPEND 0x00200000u
#define POWER_STATE_UNATTENDED 0x00400000u
#define POWER_STATE_RESET 0x00800000u
#define POWER_STATE_USERIDLE 0x01000000u
#define POWER_STATE_BACKLIGHTON 0x02000000u
#define POWER_STATE_PASSWORD 0x10000000u

#define POWER_FORCE 0x00001000u

BOOL SetSystemPowerState(LPCWSTR name, DWORD stateFlags, DWORD options);

// The layer's own call before a reset: on Win32 the files a program wrote through its handles
// are flushed by the system; nothing is left to do.
void SyncStorage();
