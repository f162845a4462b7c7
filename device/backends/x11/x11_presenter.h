// The X11 presenter: shows the window manager core on an X display.
#pragma once

namespace device::x11 {

// Opens the display named by DISPLAY, on a thread of the caller's choosing; false without
// DISPLAY or when the display cannot be opened (the core then stays headless).
bool ConnectX11Presenter();
// Closes a display that was opened but is no longer wanted (the presenter was given up).
void DisconnectX11Presenter();

// Makes the X11 presenter, over the display ConnectX11Presenter opened, the one the window
// manager core uses, and shows on it the windows and tray icons that already exist. Call it
// on the window-owning thread.
bool InstallX11Presenter();

}  // namespace device::x11
