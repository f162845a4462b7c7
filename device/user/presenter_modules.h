// The presenters as modules: shared objects a program loads only when it needs them, so that a
// run without a display maps no X library and a run without a session bus no D-Bus code.
// A module is found where the program finds its own libraries (its run path); it uses the
// window manager core of the program that loads it, which therefore exports its symbols.
#pragma once

#include <string>

namespace device::user {

// Loads the module file and calls its entry, a C function taking nothing and returning
// whether it installed its presenter; false, with a trace line, when either is missing. An
// entry that returns false must leave nothing of the module in use: the module is closed.
bool LoadPresenterModule(const char* file, const char* entry);

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket at the usual place of
// the user's runtime directory if it is there; empty when there is none (a bus is never
// started for the program).
std::string SessionBusAddress();

// The presenters of this session: the X11 presenter (windows, menus and the XEmbed tray icon)
// when DISPLAY names a display that opens, and the status notifier presenter when there is a
// session bus. A desktop session without an X display is told once, in the trace and on
// standard error, that the windows cannot be shown.
void InstallPresenters();

}  // namespace device::user
