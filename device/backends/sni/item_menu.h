// The item's menu object, com.canonical.dbusmenu: the program's own menu, built when a host
// asks for it (see status_items.h).
#pragma once

#include <gio/gio.h>

#include "item.h"

namespace device::sni {

extern const char* const kMenuInterface;

// A method call on the item's menu object.
void OnMenuCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters);
// A property of the menu object; null for an unknown name.
GVariant* MenuProperty(const char* name);
// Takes the menu the program tracks, if this item waits for one: true, with the choice that
// ends the tracking (0 for none).
bool TakeMenu(Item& item, const device::user::MenuTracking& tracking, UINT* choice);
// Ends what the item waits for: the hosts' waiting calls get the menu as known.
void StopWaiting(Item& item);

}  // namespace device::sni
