// The platform as the programs see it on Win32: the system's own windows.h, and beside it what
// the controller's platform has and desktop Win32 lacks (power states, the storage sync, the
// change origin, the icon record's size rule).
#pragma once

#include <commctrl.h>
#include <shellapi.h>
#include_next <windows.h>

#include "win_change_notify.h"
#include "win_power.h"
#include "win_shell.h"
#include "win_types.h"
