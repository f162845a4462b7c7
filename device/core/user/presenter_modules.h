// The presenters as modules: shared objects a program loads only when it needs them, so that a
// run without a display maps no X library and a run without a session bus no D-Bus code.
// A module is found where the program finds its own libraries (its run path) and opened by
// OpenLayerModule (kernel/layer_module.h); it reaches the window manager core of the program
// that loads it only through the services handed in with its table (user/presenter_services.h).
//
// A presenter comes after the program's start: its connection (to the X server, to the session
// bus) is made on a thread of its own while the program's windows, tray icon and threads are
// already there, and the presenter then takes them over on the window-owning thread. A peer
// that accepts and never answers costs its presenter (the run goes on headless there, which
// the trace says), never the message loop or the end.
#pragma once

#include <string>

namespace device::user {

// How long a presenter's connection may take before the presenter is given up.
inline constexpr int kPresenterConnectBoundMs = 5000;

// A presenter module's functions, in its table (user/presenter_services.h):
//   Connect    on a thread of its own: makes the connection; whether it did. Nothing else of
//              the module runs meanwhile.
//   Install    on the window-owning thread, after a Connect that worked: installs the
//              presenter over the windows and tray icons that exist; false leaves nothing in
//              use (the module is closed again).
//   Cancel     optional, on the window-owning thread when the bound has passed: asks a
//              Connect under way to give up.
//   Disconnect on the connecting thread, when a Connect finished after its bound: releases
//              the connection. The module then stays mapped, unused.
struct PresenterModule {
    const char* file;  // lib<name>_presenter.so
    const char* name;  // X11, Sni
    const char* peer;  // what the connection goes to, for the trace
};

// Loads the module and starts its connection; its outcome arrives through the message loop of
// the calling (window-owning) thread. False, with a trace line, when the module is missing, of
// another build, installed already, or lacks one of its functions.
bool StartPresenterModule(const PresenterModule& module);

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket at the usual place of
// the user's runtime directory if it is there; empty when there is none (a bus is never
// started for the program).
std::string SessionBusAddress();

// The presenters of this session, started at the first wait of the calling thread's message
// loop, so that the program's start-up is over first: the X11 presenter (windows, menus and
// the XEmbed tray icon) when DISPLAY names a display that opens, and the status notifier
// presenter when there is a session bus. A desktop session without an X display is told
// once, in the trace and on standard error, that the windows cannot be shown.
void StartPresenters();

}  // namespace device::user
