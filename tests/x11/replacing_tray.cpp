// A bare notification area for the display tests: it takes the tray selection over from the
// one running (as a panel started with "replace" does), announces itself, embeds every icon
// that asks to dock, and prints its own window and each icon it embeds.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "replacing_tray: no display\n");
        return 2;
    }
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    char name[32];
    std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
    Atom selection = XInternAtom(display, name, False);
    Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    Window tray = XCreateSimpleWindow(display, root, 0, 0, 240, 24, 0, 0, 0);
    XStoreName(display, tray, "replacing tray");
    XMapWindow(display, tray);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        std::fprintf(stderr, "replacing_tray: the selection was not taken\n");
        return 3;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(display, "MANAGER", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection);
    event.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &event);
    XFlush(display);
    std::printf("tray 0x%lx\n", tray);
    std::fflush(stdout);
    int x = 0;
    for (;;) {
        XNextEvent(display, &event);
        constexpr long kRequestDock = 0;
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != kRequestDock) {
            continue;
        }
        Window icon = static_cast<Window>(event.xclient.data.l[2]);
        XReparentWindow(display, icon, tray, x, 0);
        XResizeWindow(display, icon, 24, 24);
        XMapWindow(display, icon);
        XFlush(display);
        x += 24;
        std::printf("embedded 0x%lx\n", icon);
        std::fflush(stdout);
    }
}
