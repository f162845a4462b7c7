// The X11 presenter: shows the window manager core on an X display.
#pragma once

namespace device::x11 {

// Opens the display named by DISPLAY and, if that works, makes the X11 presenter the one the
// window manager core uses. Without DISPLAY, or when the display cannot be opened, nothing
// changes: the core stays headless. Call it once, before the first window is created.
bool InstallX11Presenter();

}  // namespace device::x11
