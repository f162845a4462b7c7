// Notification-area icons as XEmbed system-tray clients: one embedded window per icon,
// docked with the owner of the screen's _NET_SYSTEM_TRAY_S<n> selection.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "user/presenter.h"

namespace device::x11 {

bool OnTrayIconAdded(const device::user::TrayIconState& icon);
bool OnTrayIconModified(const device::user::TrayIconState& icon);
void OnTrayIconDeleted(HWND window, UINT id);

// Handles the event if it is about a tray icon, its tooltip or the tray owner.
bool HandleTrayEvent(XEvent& event);

// The image to draw in a square slot of this side: the smallest size of the group that
// covers it, else the largest; the fallback when there are no sizes.
const device::user::IconImage& FittingImage(const std::vector<device::user::IconImage>& sizes,
                                            const device::user::IconImage& fallback, int side);

// The double-click time in milliseconds, and whether a press makes a double-click with the
// press before it (same icon, in time, near enough).
constexpr Time kDoubleClickTime = 500;
bool IsDoubleClick(Time previous, Time now, int dx, int dy);

}  // namespace device::x11
