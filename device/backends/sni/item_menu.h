// The item's menu object, com.canonical.dbusmenu: the program's own menu, built when a host
// asks for it (see status_items.h).
#pragma once

#include <gio/gio.h>

#include "item.h"

namespace device::sni {

extern const char* const kMenuInterface;

// The menu object's interface, parsed once; null (traced) if it cannot be.
GDBusInterfaceInfo* MenuInterfaceInfo();

// A method call on the item's menu object.
void OnMenuCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters);
// A property of the menu object; null for an unknown name.
GVariant* MenuProperty(const char* name);
// Takes the menu the program tracks, if this item waits for one: true, with the choice that
// ends the tracking (0 for none).
bool TakeMenu(Item& item, const device::user::MenuTracking& tracking, UINT* choice);
// A menu of the item's window that no item waits for: the program shows it on the display
// itself. It is the menu the hosts get from now on, at once while it is open.
void MenuShown(Item& item, const device::user::MenuTracking& tracking);
// The program has handled the right button the item gave it: if it built no menu (it tracks
// one already, or shows none for the icon), the hosts' waiting calls get the menu as known.
void QueueWorkedOff(Item& item);
// Ends what the item waits for: the hosts' waiting calls get the menu as known.
void StopWaiting(Item& item);

}  // namespace device::sni
