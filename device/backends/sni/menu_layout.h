// The program's pop-up menu as com.canonical.dbusmenu lays it out: the root (id 0) holds the
// items, item n (counted from 1) is the program's n-th item, with its label, enabled state,
// check mark or separator type.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "user/presenter.h"

namespace device::sni {

// A menu text with its '&' mnemonic marks as dbusmenu writes them ('_'; "&&" is a literal
// '&', a literal '_' is doubled), in UTF-8.
std::string MenuLabel(const std::u16string& text);

// The properties of item id (1-based) of items, only those named when names is not empty;
// a floating a{sv}. The root's properties for id 0.
GVariant* ItemProperties(const std::vector<device::user::MenuItem>& items, int id,
                         const std::vector<std::string>& names);

// The layout (ia{sv}av) of the item with this id and its children down to depth (-1: all);
// null when there is no such item.
GVariant* MenuLayout(const std::vector<device::user::MenuItem>& items, int id, int depth,
                     const std::vector<std::string>& names);

// What tells a host that knows the old menu the properties of its items in the new one: an
// ItemsPropertiesUpdated body (a(ia{sv})a(ias)), floating, with the properties that changed and
// those that went for each item both menus have; null when none changed. Items that came or
// went are the layout's news, not this.
GVariant* PropertiesUpdate(const std::vector<device::user::MenuItem>& before,
                           const std::vector<device::user::MenuItem>& after);

// Whether id names an item a person can pick (not the root, not a separator).
bool IsPickable(const std::vector<device::user::MenuItem>& items, int id);

// The command a click on item id picks, as the program's own menu would let it be picked: 0
// for the root, a separator, a grayed or disabled item or no item at all.
UINT ClickedCommand(const std::vector<device::user::MenuItem>& items, int id);

}  // namespace device::sni
