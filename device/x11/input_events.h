// What the person does on the display, turned into the core's input.
#pragma once

#include <X11/Xlib.h>

#include "win_types.h"

namespace device::x11 {

// Reads and handles every event that is waiting (the presenter's ProcessInput).
void ProcessInput();
// Handles one event.
void Dispatch(XEvent& event);
// Tells the core that the modifier keys it holds down were let go, before the keyboard goes
// elsewhere (a menu takes it, the window loses the focus).
void ReleaseModifiers();

// The system menu of a window, opened by Alt+Space; its choice arrives as a system command.
void OpenSystemMenu(HWND window);
void CloseSystemMenu();

}  // namespace device::x11
