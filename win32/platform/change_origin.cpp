// The change origin on Win32: the system cannot tell, so every report counts as one from
// elsewhere (win_change_notify.h).
#include "win_change_notify.h"

BOOL GetChangeNotificationOrigin(HANDLE changeHandle, LPDWORD origin) {
    if (changeHandle == nullptr || changeHandle == INVALID_HANDLE_VALUE || origin == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *origin = CHANGE_ORIGIN_ELSEWHERE;
    return TRUE;
}
