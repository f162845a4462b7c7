// Opening the display, the error handlers, and the wake-up pipe for events Xlib read early.
#include "connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/trace.h"
#include "user/presenter.h"
#include "user/presenter_services.h"

namespace device::x11 {
namespace {

Connection connection;
Time lastEventTime = CurrentTime;

int OnXError(Display* display, XErrorEvent* error) {
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    device::Trace("x11", "X error ignored: %s (request %d, resource 0x%lx)", text,
                  error->request_code, error->resourceid);
    return 0;
}

// A lost display is the end of the desktop session: the tool is asked to close the orderly
// way, as when the session hangs up, and nothing more is sent to the server. A display lost
// before the presenter took over (while connecting) costs only the presenter.
int OnIoError(Display*) {
    connection.lost = true;
    if (!connection.presenting.load()) {
        device::Trace("x11", "display connection lost while connecting");
        return 0;
    }
    device::Trace("x11", "display connection lost; asking the windows to close");
    std::fprintf(stderr, "The X display connection was lost.\n");
    device::user::Core().InputCloseRequestAll();
    return 0;
}

void OnIoErrorExit(Display*, void*) {
    // Returning keeps the process alive; the presenter stops using the display from here on.
}

Atom Intern(const char* name) { return XInternAtom(connection.display, name, False); }

}  // namespace

Connection& Conn() { return connection; }

bool OpenConnection() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        device::Trace("x11", "cannot open display %s; running without one", name);
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(display);
        return false;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);

    Connection& c = connection;
    c.display = display;
    c.screen = DefaultScreen(display);
    c.root = RootWindow(display, c.screen);
    c.visual = DefaultVisual(display, c.screen);
    c.colormap = DefaultColormap(display, c.screen);
    c.depth = DefaultDepth(display, c.screen);
    c.wakeRead = pipeFds[0];
    c.wakeWrite = pipeFds[1];
    c.gc = XCreateGC(display, c.root, 0, nullptr);

    Atoms& a = c.atoms;
    a.wmProtocols = Intern("WM_PROTOCOLS");
    a.wmDeleteWindow = Intern("WM_DELETE_WINDOW");
    a.wmState = Intern("WM_STATE");
    a.wmChangeState = Intern("WM_CHANGE_STATE");
    a.wmTakeFocus = Intern("WM_TAKE_FOCUS");
    a.netWmName = Intern("_NET_WM_NAME");
    a.netWmIcon = Intern("_NET_WM_ICON");
    a.netWmPid = Intern("_NET_WM_PID");
    a.netWmState = Intern("_NET_WM_STATE");
    a.netWmStateModal = Intern("_NET_WM_STATE_MODAL");
    a.netWmStateHidden = Intern("_NET_WM_STATE_HIDDEN");
    a.netWmWindowType = Intern("_NET_WM_WINDOW_TYPE");
    a.netWmWindowTypeDialog = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
    a.netWmWindowTypeMenu = Intern("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    a.netWmWindowTypeTooltip = Intern("_NET_WM_WINDOW_TYPE_TOOLTIP");
    a.netActiveWindow = Intern("_NET_ACTIVE_WINDOW");
    a.motifWmHints = Intern("_MOTIF_WM_HINTS");
    a.utf8String = Intern("UTF8_STRING");
    a.netWorkarea = Intern("_NET_WORKAREA");
    a.netCurrentDesktop = Intern("_NET_CURRENT_DESKTOP");
    a.netWmStrut = Intern("_NET_WM_STRUT");
    a.netWmStrutPartial = Intern("_NET_WM_STRUT_PARTIAL");
    a.trayOpcode = Intern("_NET_SYSTEM_TRAY_OPCODE");
    a.trayVisual = Intern("_NET_SYSTEM_TRAY_VISUAL");
    a.manager = Intern("MANAGER");
    a.xembed = Intern("_XEMBED");
    a.xembedInfo = Intern("_XEMBED_INFO");
    char selection[40];
    std::snprintf(selection, sizeof selection, "_NET_SYSTEM_TRAY_S%d", c.screen);
    a.traySelection = Intern(selection);

    // The root window tells when a notification area appears (MANAGER client messages).
    XSelectInput(display, c.root, StructureNotifyMask);
    device::Trace("x11", "presenting on display %s", DisplayString(display));
    return true;
}

void CloseConnection() {
    Connection& c = connection;
    if (c.display == nullptr) return;
    XCloseDisplay(c.display);
    close(c.wakeRead);
    close(c.wakeWrite);
    c.display = nullptr;
    c.wakeRead = c.wakeWrite = -1;
}

void Flush() {
    Connection& c = connection;
    if (c.display == nullptr || c.lost) return;
    XFlush(c.display);
    if (XEventsQueued(c.display, QueuedAlready) > 0) {
        char byte = 1;
        ssize_t written = write(c.wakeWrite, &byte, 1);
        (void)written;  // a full pipe already wakes the loop
    }
}

Time LastEventTime() { return lastEventTime; }
void NoteEventTime(Time time) {
    if (time != CurrentTime) lastEventTime = time;
}

}  // namespace device::x11
