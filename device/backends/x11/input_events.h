// What the person does on the display, turned into the core's input.
#pragma once

#include <X11/Xlib.h>

#include "user/presenter.h"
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

// The pop-up menu the core is tracking (TrackPopupMenuEx). It stays open while the thread's
// message loop runs on, so posted messages (a close request among them) are still handled;
// its choice or dismissal reaches the core through the input entry points, and the menu
// leaves the display at once. False if it cannot be shown.
bool OpenTrackedMenu(const device::user::MenuTracking& tracking);
void CloseTrackedMenu();

}  // namespace device::x11
