// The notification area on Win32. The programs fill the device's record, 152 bytes (six 32-bit
// fields and a 64-character tip), and say so in cbSize. That is the first form of the record on
// a 32-bit build, and Shell_NotifyIconW takes it as it is; on a 64-bit build the same fields
// are wider and 152 names no form of the record, so the call below passes the record with its
// full size there (sizeof; the program's record is the system's whole structure, cleared
// before it is filled).
#pragma once

#include <windows.h>

namespace win32 {

DWORD NotifyIconRecordSize(DWORD programSize);
BOOL NotifyIcon(DWORD message, PNOTIFYICONDATAW data);

}  // namespace win32

#define Shell_NotifyIconW win32::NotifyIcon
