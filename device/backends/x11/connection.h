// The display connection the presenter draws on, with the atoms and resources it shares.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace device::x11 {

struct Atoms {
    Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmTakeFocus;
    Atom netWmName, netWmIcon, netWmPid, netWmState, netWmStateModal, netWmStateHidden;
    Atom netWmWindowType, netWmWindowTypeDialog, netWmWindowTypeMenu, netWmWindowTypeTooltip;
    Atom netActiveWindow, motifWmHints, utf8String;
    Atom netWorkarea, netCurrentDesktop, netWmStrut, netWmStrutPartial;
    Atom trayOpcode, trayVisual, manager, xembed, xembedInfo;
    Atom traySelection;  // _NET_SYSTEM_TRAY_S<screen>
};

struct Connection {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    int depth = 0;
    Atoms atoms{};
    GC gc = nullptr;  // for dashed lines; its foreground is set before each use
    int wakeRead = -1;
    int wakeWrite = -1;
    bool lost = false;  // the display went away; nothing may be sent to it any more
    std::atomic<bool> presenting{false};  // the presenter took the connection over
};

// The open connection (display null before ConnectX11Presenter succeeds).
Connection& Conn();

// Opens the display and creates the shared resources; false when there is no display. It
// runs on a thread of its own, before the presenter takes the connection over on the
// window-owning thread; nothing else uses the display meanwhile.
bool OpenConnection();
// Closes a connection the presenter never took over.
void CloseConnection();

// Sends what the presenter queued and makes sure the message loop looks at events that Xlib
// has already read from the socket (a round trip can read them while no one is polling).
void Flush();

// The X server's time of the last event seen, for requests that want a timestamp.
Time LastEventTime();
void NoteEventTime(Time time);

}  // namespace device::x11
