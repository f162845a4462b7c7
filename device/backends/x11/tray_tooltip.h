// The tip of a tray icon, shown while the pointer rests on the icon.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace device::x11 {

// Shows the tip centred on the pointer's x, below the icon (whose top edge is at iconTop on
// the screen) or above it where there is no room below.
void ShowTrayTip(const std::u16string& tip, int x, int iconTop, int iconHeight);
void HideTrayTip();
bool HandleTrayTipEvent(XEvent& event);

}  // namespace device::x11
