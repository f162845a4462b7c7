// Shell_NotifyIconW: the program's record turned into the notification area's own copy.
#include <algorithm>
#include <string>

#include "support/trace.h"
#include "support/wide_string.h"
#include "user/notification_area.h"
#include "win_shell.h"
#include "win_user.h"

namespace {

using device::user::TrayIconState;

// The tip field holds at most 63 characters and a terminator; a tip without one is cut there.
std::u16string TipOf(const NOTIFYICONDATAW& data) {
    const WCHAR* end = std::find(data.szTip, data.szTip + 63, u'\0');
    return std::u16string(data.szTip, end);
}

void TraceRecord(const char* action, const NOTIFYICONDATAW& data, bool hasImage, BOOL result) {
    if (!device::TraceEnabled()) return;  // the tip's conversion is for a written line only
    device::Trace("shell",
                  "icon %s cbSize=%u hWnd=0x%x uID=%u uFlags=0x%x uCallbackMessage=0x%x "
                  "hIcon=%s szTip=\"%s\" result=%d",
                  action, data.cbSize, data.hWnd, data.uID, data.uFlags, data.uCallbackMessage,
                  hasImage ? "image" : "none", device::Utf8FromWide(TipOf(data)).c_str(), result);
}

// Applies the fields the flags name; the image is copied, so the caller may destroy its icon.
// A modification keeps what earlier registrations set and the flags do not name.
void Apply(const NOTIFYICONDATAW& data, TrayIconState* icon) {
    icon->flags |= data.uFlags;
    if (data.uFlags & NIF_MESSAGE) icon->callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        icon->hasImage = data.hIcon != 0 && device::user::QueryIcon(data.hIcon, &icon->image) &&
                         device::user::QueryIconSizes(data.hIcon, &icon->sizes);
        if (!icon->hasImage) {
            icon->image = device::user::IconImage{};
            icon->sizes.clear();
        }
    }
    if (data.uFlags & NIF_TIP) icon->tip = TipOf(data);
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (data == nullptr || data->cbSize < sizeof(NOTIFYICONDATAW)) {
        device::Trace("shell", "icon record refused: cbSize=%u", data ? data->cbSize : 0u);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BOOL result = FALSE;
    TrayIconState icon;
    switch (message) {
        case NIM_ADD:
            if (!IsWindow(data->hWnd)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                TraceRecord("add", *data, false, FALSE);
                return FALSE;
            }
            icon.window = data->hWnd;
            icon.id = data->uID;
            Apply(*data, &icon);
            result = device::user::NotificationAreaAdd(icon) ? TRUE : FALSE;
            TraceRecord("add", *data, icon.hasImage, result);
            break;
        case NIM_MODIFY:
            if (device::user::NotificationAreaFind(data->hWnd, data->uID, &icon)) {
                Apply(*data, &icon);
                result = device::user::NotificationAreaModify(icon) ? TRUE : FALSE;
            }
            TraceRecord("modify", *data, icon.hasImage, result);
            break;
        case NIM_DELETE:
            result = device::user::NotificationAreaDelete(data->hWnd, data->uID) ? TRUE : FALSE;
            TraceRecord("delete", *data, false, result);
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    if (!result) SetLastError(ERROR_INVALID_PARAMETER);
    return result;
}
