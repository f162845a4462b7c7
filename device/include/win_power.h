// Power management: SetSystemPowerState and the storage sync before a reset.
//
// On Linux the only state that can be requested is the reset. The request first writes all
// file systems to storage, then goes to the backend named by DEVICE_POWER:
//   reboot        reboot(2) with RB_AUTOBOOT (the default, also when DEVICE_POWER is empty);
//                 needs CAP_SYS_BOOT; on failure the call returns FALSE with the last error set
//   logind        asks systemd-logind for an orderly reboot over the system bus
//                 (org.freedesktop.login1.Manager.Reboot, not interactive) and returns TRUE
//                 once it has accepted; the services stop and the machine restarts as with
//                 `systemctl reboot`. FALSE with ERROR_ACCESS_DENIED when polkit refuses,
//                 ERROR_NOT_READY without a system bus or logind, ERROR_TIMEOUT when the bus
//                 or logind gives no answer in time, ERROR_GEN_FAILURE on any other error
//                 (see power/logind_module.h). The request as a whole (the bus's connection
//                 and the call) is bounded: the call returns within 25 s whatever the bus does
//   record:FILE   appends "reset flags=0x00800000 options=0x1000" to FILE, on storage before
//                 the call returns TRUE; for tests and demonstrations
// Any other value fails with ERROR_INVALID_PARAMETER. A named state, or any state other than
// the reset, fails with ERROR_NOT_SUPPORTED. Every request leaves a trace line (DEVICE_TRACE).
#pragma once

#include "power_states.h"
#include "win_error.h"
#include "win_types.h"

BOOL SetSystemPowerState(LPCWSTR name, DWORD stateFlags, DWORD options);

// Writes everything the file systems hold in memory to storage; called just before a reset.
// This call is the layer's own, not one of the device's: before reboot(2) nothing else would
// write the page cache out, and the command file's reset must be on storage before the reset.
void SyncStorage();
