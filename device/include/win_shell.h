// The notification area: Shell_NotifyIconW and NOTIFYICONDATAW.
#pragma once

#include "win_error.h"
#include "win_types.h"

#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u

#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u

// The record as on the device: six 32-bit fields (handles are 32-bit values) and a
// 64-character tip, 152 bytes in all.
struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[64];
};
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;
static_assert(sizeof(NOTIFYICONDATAW) == 152, "the record is 152 bytes on the device");

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
