// The notification area's record on Win32 (win_shell.h): the device's 152 bytes are the
// record's first form on a 32-bit build; a 64-bit build passes the whole record instead.
#include "win_shell.h"

#undef Shell_NotifyIconW

namespace win32 {

DWORD NotifyIconRecordSize(DWORD programSize) {
    constexpr DWORD kDeviceRecordSize = 152;
    if (programSize != kDeviceRecordSize) return programSize;
    return sizeof(void*) == 4 ? kDeviceRecordSize : static_cast<DWORD>(sizeof(NOTIFYICONDATAW));
}

BOOL NotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    if (data == nullptr) return Shell_NotifyIconW(message, data);
    NOTIFYICONDATAW record = *data;
    record.cbSize = NotifyIconRecordSize(data->cbSize);
    return Shell_NotifyIconW(message, &record);
}

}  // namespace win32
