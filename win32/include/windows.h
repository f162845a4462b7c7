// The platform as the programs see it on Win32: the system's own windows.h, and beside it what
// the controller's platform has and desktop Win32 lacks (power states, the storage sync, the
// change origin, the icon record's size rule).
#pragma once

// The system's header comes first: the others build on it. (clang-format keeps this order.)
// clang-format off
#include_next <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "win_change_notify.h"
#include "win_power.h"
#include "win_shell.h"
#include "win_types.h"
// clang-format on
