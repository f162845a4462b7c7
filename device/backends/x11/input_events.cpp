// The event dispatcher: dialogs, controls, the caption OK stand-in, the system menu, the tray.
#include "input_events.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <memory>

#include "connection.h"
#include "dialog_windows.h"
#include "keyboard.h"
#include "popup_menu.h"
#include "support/trace.h"
#include "tray_icons.h"
#include "user/presenter.h"
#include "user/presenter_services.h"
#include "win_user.h"

namespace device::x11 {
namespace {

using device::user::WindowKind;

// The system menu and its window are set and cleared together: systemMenuWindow means something
// only while systemMenu holds a menu. The tracked menu is separate, and its results go to the core
// by other entry points.
std::unique_ptr<PopupMenu> systemMenu;
HWND systemMenuWindow = 0;
std::unique_ptr<PopupMenu> trackedMenu;

// A control also counts as disabled while its dialog is. If the parent is not among the shown
// windows, the control's own flag decides alone.
bool Usable(const ShownWindow& control) {
    if (!control.enabled) return false;
    ShownWindow* dialog = FindShown(control.parent);
    return dialog == nullptr || dialog->enabled;
}

void OnControlButton(ShownWindow& w, XButtonEvent& event, bool down) {
    if (event.button != Button1 || w.kind != WindowKind::Button) return;
    if (down) {
        if (!Usable(w)) return;
        w.pressed = true;
        // The press itself proves the pointer is inside, so the release test does not depend on an
        // earlier EnterNotify.
        w.hover = true;
    } else {
        // OnControl clears hover when the pointer leaves, so letting go outside cancels the click,
        // while dragging back in before the release restores it. The answer is taken before
        // pressed is cleared.
        bool click = w.pressed && w.hover && Usable(w);
        w.pressed = false;
        if (click) device::user::Core().InputButtonClick(w.hwnd);
    }
    Repaint(w.hwnd);
}

void OnOkButton(ShownWindow& dialog, XEvent& event) {
    switch (event.type) {
        case Expose:
            // The count says how many Expose events are still to follow for this window, so a run
            // of them causes one painting, at the last.
            if (event.xexpose.count == 0) PaintOkButton(dialog);
            return;
        case EnterNotify:
        case LeaveNotify:
            // okPressed is left alone here, so a held button that is dragged out and back in still
            // clicks on release.
            dialog.okHover = event.type == EnterNotify;
            break;
        case ButtonPress:
            // Nothing has changed in this case, so it returns without the repaint below the
            // switch.
            if (event.xbutton.button != Button1 || !dialog.enabled) return;
            dialog.okPressed = true;
            dialog.okHover = true;
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1) return;
            if (dialog.okPressed && dialog.okHover && dialog.enabled) {
                device::user::Core().InputCaptionOk(dialog.hwnd);
            }
            dialog.okPressed = false;
            break;
        default:
            return;
    }
    PaintOkButton(dialog);
    Flush();
}

// X repeats a held key as a release and a press with the same time; the platform repeats
// the key-down alone.
bool IsAutoRepeatRelease(XKeyEvent& release) {
    Display* display = Conn().display;
    // XPeekEvent blocks on an empty queue, so the queue is checked first. This mode also reads
    // what has already arrived on the connection, without waiting for more.
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    // A release at time 5000 followed by a press of the same key at 5000 is a repeat; a press at
    // 5120 is a new keystroke. The press was only peeked at, so it stays queued and is dispatched
    // next as a further key-down.
    return next.type == KeyPress && next.xkey.time == release.time &&
           next.xkey.keycode == release.keycode;
}

void OnKey(ShownWindow& w, XKeyEvent& event, bool down) {
    // The time is recorded before the early returns, so even a key that a disabled window ignores
    // updates it.
    NoteEventTime(event.time);
    if (!w.enabled) return;
    if (!down && IsAutoRepeatRelease(event)) return;
    KeySym symbol = XLookupKeysym(&event, 0);
    // The key press ends here and the core never gets this space as input. Windows without
    // WS_SYSMENU fall through and receive it as an ordinary key.
    if (down && symbol == XK_space && (event.state & Mod1Mask) && (w.style & WS_SYSMENU)) {
        OpenSystemMenu(w.hwnd);
        return;
    }
    KeyInput key = TranslateKey(event);
    if (key.virtualKey == 0) return;
    // A character goes only with the key-down, so one keystroke cannot type twice.
    device::user::Core().InputKey(key.virtualKey, down, down ? key.character : 0);
}

// The window manager minimised (iconified) a window the program still shows.
void OnWindowState(ShownWindow& w) {
    Connection& c = Conn();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The property must have the WM_STATE type as well as the name. A window without the property
    // leaves data null, and nothing is reported.
    if (XGetWindowProperty(c.display, w.xid, c.atoms.wmState, 0, 2, False, c.atoms.wmState, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return;
    }
    // Xlib hands 32-bit properties over as an array of long, even where long has 64 bits, so the
    // cast must not be to a 32-bit type.
    long state = count > 0 ? reinterpret_cast<long*>(data)[0] : 0;
    XFree(data);
    // A window we unmapped ourselves, or one the core has hidden, is not taken for a minimised
    // one.
    if (state == IconicState && !w.withdrawn && w.visible) {
        device::Trace("x11", "window 0x%x minimised by the window manager", w.hwnd);
        device::user::Core().InputMinimize(w.hwnd);
    }
}

void OnTopLevel(ShownWindow& w, XEvent& event) {
    Connection& c = Conn();
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) PaintWindow(w);
            break;
        case KeyPress:
        case KeyRelease:
            OnKey(w, event.xkey, event.type == KeyPress);
            break;
        case FocusIn:
            // The two excluded details are focus that merely follows the pointer and focus moving
            // up from a child window. The foreground test keeps a focus change the core already
            // knows of from being sent back to it as a new activation.
            if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior &&
                device::user::Core().GetForegroundWindow() != w.hwnd && w.enabled) {
                device::user::Core().InputActivate(w.hwnd);
            }
            break;
        case FocusOut:
            if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) {
                // After Alt+Tab the release of Alt goes to another window, so without this the
                // core would go on believing Alt is held.
                ReleaseModifiers();
            }
            break;
        case ClientMessage:
            // WM_PROTOCOLS messages carry the protocol in the first data item. The close is only
            // passed on as a request; the window is not destroyed here.
            if (event.xclient.message_type == c.atoms.wmProtocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == c.atoms.wmDeleteWindow) {
                device::Trace("x11", "close request for window 0x%x", w.hwnd);
                device::user::Core().InputCloseRequest(w.hwnd);
            }
            break;
        case PropertyNotify:
            if (event.xproperty.atom == c.atoms.wmState &&
                event.xproperty.state == PropertyNewValue) {
                OnWindowState(w);
            }
            break;
        case MapNotify:
            w.mapped = true;
            // The X server refuses the input focus to a window that is not viewable, so an
            // activation asked for earlier waits for this event. The flag is cleared first, so it
            // takes effect once.
            if (w.activateOnMap) {
                w.activateOnMap = false;
                OnActivated(w.hwnd);
            }
            break;
        case UnmapNotify:
            w.mapped = false;
            break;
        case ButtonPress:
            // Dispatch offers events to the open menu first, so a press that gets here was not the
            // menu's and dismisses it.
            CloseSystemMenu();
            break;
        default:
            break;
    }
}

void OnControl(ShownWindow& w, XEvent& event) {
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) PaintWindow(w);
            break;
        case ButtonPress:
        case ButtonRelease:
            NoteEventTime(event.xbutton.time);
            OnControlButton(w, event.xbutton, event.type == ButtonPress);
            break;
        case EnterNotify:
        case LeaveNotify:
            // Hover is recorded for every kind of control, but only buttons are repainted for it.
            w.hover = event.type == EnterNotify;
            if (w.kind == WindowKind::Button) Repaint(w.hwnd);
            break;
        default:
            break;
    }
}

void FinishSystemMenu(PopupMenu::Outcome outcome) {
    // The window and the choice are copied out before the menu is destroyed. The state is cleared
    // before the core is called, so a handler that opens another system menu starts from an empty
    // slot.
    HWND window = systemMenuWindow;
    UINT choice = systemMenu->Choice();
    systemMenu.reset();
    systemMenuWindow = 0;
    // The window may have been destroyed while its menu was open, so it is checked again before
    // the command is sent.
    if (outcome == PopupMenu::Outcome::Chosen && device::user::Core().IsWindow(window)) {
        device::Trace("x11", "system menu of window 0x%x: %u chosen", window, choice);
        device::user::Core().InputSystemMenuChoice(window, choice);
    }
}

}  // namespace

void ReleaseModifiers() {
    for (UINT key : {VK_MENU, VK_CONTROL, VK_SHIFT}) {
        // GetKeyState is negative while a key is down, so key-ups go out only for modifiers the
        // core believes are held.
        if (device::user::Core().GetKeyState(static_cast<int>(key)) < 0)
            device::user::Core().InputKey(key, false, 0);
    }
}

void OpenSystemMenu(HWND window) {
    ShownWindow* w = FindShown(window);
    if (w == nullptr) return;
    CloseSystemMenu();
    HMENU menu = device::user::Core().GetSystemMenu(window, FALSE);
    std::vector<device::user::MenuItem> items = device::user::Core().QueryMenu(menu);
    if (items.empty()) return;
    Connection& c = Conn();
    int x = 0, y = 0;
    Window child = 0;
    // The menu's anchor is the top left corner of the window's own area, converted to screen
    // coordinates.
    XTranslateCoordinates(c.display, w->xid, c.root, 0, 0, &x, &y, &child);
    // Alt is normally still down from Alt+Space, and its release may go to the menu instead of the
    // dialog.
    ReleaseModifiers();
    systemMenu =
        std::make_unique<PopupMenu>(std::move(items), POINT{x, y}, TPM_LEFTALIGN | TPM_TOPALIGN);
    systemMenuWindow = window;
    if (!systemMenu->Open()) {
        systemMenu.reset();
        systemMenuWindow = 0;
        return;
    }
    device::Trace("x11", "system menu of window 0x%x open", window);
}

void CloseSystemMenu() {
    // Ending by way of FinishSystemMenu clears both variables, and the Cancelled outcome sends
    // nothing to the core.
    if (systemMenu) FinishSystemMenu(PopupMenu::Outcome::Cancelled);
}

bool OpenTrackedMenu(const device::user::MenuTracking& tracking) {
    // Replacing a tracked menu drops the old one silently; InputMenuCancel is sent only from
    // Dispatch.
    CloseTrackedMenu();
    CloseSystemMenu();
    ReleaseModifiers();
    trackedMenu = std::make_unique<PopupMenu>(tracking.items, tracking.anchor, tracking.flags);
    if (!trackedMenu->Open()) {
        trackedMenu.reset();
        return false;
    }
    device::Trace("x11", "menu open, holding the pointer and the keyboard");
    return true;
}

void CloseTrackedMenu() { trackedMenu.reset(); }

void Dispatch(XEvent& event) {
    // The order of the tests matters: an open menu takes its events before the tray and the
    // dialogs can see them, the system menu first.
    if (systemMenu && systemMenu->Owns(event)) {
        PopupMenu::Outcome outcome = systemMenu->Handle(event);
        if (outcome != PopupMenu::Outcome::Open) FinishSystemMenu(outcome);
        return;
    }
    if (trackedMenu && trackedMenu->Owns(event)) {
        switch (trackedMenu->Handle(event)) {
            case PopupMenu::Outcome::Chosen: {
                UINT choice = trackedMenu->Choice();
                // The choice is read before the menu goes, and the menu goes before the core is
                // told, so a menu opened in response is not the one destroyed here.
                trackedMenu.reset();
                device::Trace("x11", "menu: %u chosen", choice);
                device::user::Core().InputMenuChoice(choice);
                break;
            }
            case PopupMenu::Outcome::Cancelled:
                trackedMenu.reset();
                device::Trace("x11", "menu dismissed");
                device::user::Core().InputMenuCancel();
                break;
            case PopupMenu::Outcome::Open:
                break;
        }
        return;
    }
    if (HandleTrayEvent(event)) return;
    if (ShownWindow* dialog = FindByOkButton(event.xany.window)) {
        OnOkButton(*dialog, event);
        return;
    }
    ShownWindow* w = FindShownByXid(event.xany.window);
    // Events can still be queued for a window that is no longer in the table; they are dropped.
    if (w == nullptr) return;
    if (w->parent == 0) {
        OnTopLevel(*w, event);
    } else {
        OnControl(*w, event);
    }
}

void ProcessInput() {
    Connection& c = Conn();
    char drained[64];
    // The wake-up bytes carry no data and are discarded. The descriptor has to be non-blocking, or
    // the last read would hang. Draining comes before the events, so a wake-up that arrives during
    // dispatch leaves the descriptor readable for another pass.
    while (read(c.wakeRead, drained, sizeof drained) > 0) {
    }
    // The lost flag is tested before each XPending, so that no further Xlib call is made here once
    // the connection is marked as gone.
    while (!c.lost && XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        Dispatch(event);
    }
    Flush();
}

}  // namespace device::x11
