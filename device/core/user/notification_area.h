// The notification area's own record of its icons; Shell_NotifyIconW works on it.
#pragma once

#include "presenter.h"

namespace device::user {

// Adds an icon; false if the window already has an icon with that id.
bool NotificationAreaAdd(const TrayIconState& icon);
// Replaces an existing icon's record; false if there is none.
bool NotificationAreaModify(const TrayIconState& icon);
bool NotificationAreaDelete(HWND window, UINT id);
bool NotificationAreaFind(HWND window, UINT id, TrayIconState* icon);

}  // namespace device::user
