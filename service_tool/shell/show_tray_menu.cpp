// The tray icon's pop-up menu: "Show" or "Hide" by the window's visibility, then "Exit".
#include "shell.h"

void ShowTrayMenu(HWND window) {
    POINT cursor;
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (menu == 0) return;
    if (IsWindowVisible(window)) {
        InsertMenuW(menu, static_cast<UINT>(-1), MF_BYPOSITION, IDM_TRAY_HIDE, TEXT("Hide"));
    } else {
        InsertMenuW(menu, static_cast<UINT>(-1), MF_BYPOSITION, IDM_TRAY_SHOW, TEXT("Show"));
    }
    InsertMenuW(menu, static_cast<UINT>(-1), MF_BYPOSITION, IDM_TRAY_EXIT, TEXT("Exit"));
    SetForegroundWindow(window);
    TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, cursor.x, cursor.y, window, nullptr);
    DestroyMenu(menu);
}
