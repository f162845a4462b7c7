// The layer's own companion of the change notification on Win32. The system's notification is
// only a signalled state and cannot tell whose write a report holds, so every report counts as
// one from elsewhere (CHANGE_ORIGIN_ELSEWHERE means "another party, or unknown"): the watcher
// then processes each report it gets.
#pragma once

#include <windows.h>

#define CHANGE_ORIGIN_NONE 0u
#define CHANGE_ORIGIN_THIS_PROCESS 1u
#define CHANGE_ORIGIN_ELSEWHERE 2u
BOOL GetChangeNotificationOrigin(HANDLE changeHandle, LPDWORD origin);
