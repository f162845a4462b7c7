// The notification area's icons as StatusNotifierItems on the session bus: for each icon an
// org.kde.StatusNotifierItem object and its com.canonical.dbusmenu menu object.
//
// The menu a host shows is the very menu the program builds on the right button: when the
// host is about to show it (AboutToShow, or a GetLayout before any), the item gives the
// program the right-button message and takes the items of the menu the program then tracks
// (TakeTrackedMenu); that tracking ends at once with no choice. The item the person picks
// (Event "clicked") goes the same way, and this time the tracking ends with that item, so
// the program gets the command TrackPopupMenuEx always gives it.
#pragma once

#include <gio/gio.h>

#include <string>

#include "user/presenter.h"

namespace device::sni {

// Exports the objects of a new icon on the connection; false when they cannot be exported.
bool AddItem(GDBusConnection* bus, const device::user::TrayIconState& icon);
// Takes the icon's new record and tells the hosts what changed.
bool ModifyItem(const device::user::TrayIconState& icon);
void DeleteItem(HWND window, UINT id);
// Unexports every item (the bus is going away from the presenter).
void DeleteAllItems();

// Registers every item with the watcher that owns the watcher's name now.
void RegisterItems();

// The presenter's TrackMenu: the items of a menu the program tracks while an item waits for
// it, and the choice that ends it; kMenuPassOn for any other menu.
UINT TakeTrackedMenu(const device::user::MenuTracking& tracking);

}  // namespace device::sni
