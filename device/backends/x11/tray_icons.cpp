// The XEmbed tray client: docking, re-docking, drawing, mouse input, the tip.
#include "tray_icons.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "connection.h"
#include "paint.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "tray_tooltip.h"
#include "user/presenter_services.h"
#include "win_shell.h"
#include "win_user.h"
#include "window_names.h"

namespace device::x11 {
namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr int kDoubleClickDistance = 4;
// A replaced area may let an icon go more than once (when it loses its selection, and again
// when it ends); so few new requests keep an area that never keeps the icon from looping.
constexpr int kDockRequestsOnRelease = 3;
constexpr UINT kMiddleButtonDown = 0x0207;
constexpr UINT kMiddleButtonUp = 0x0208;

struct TrayIcon {
    HWND window = 0;
    UINT id = 0;
    Window xid = 0;
    device::user::IconImage image;
    std::vector<device::user::IconImage> sizes;  // every size of the image's group
    bool hasImage = false;
    std::u16string tip;
    bool showTip = false;
    int width = 0;
    int height = 0;
    bool docked = false;
    Window askedOwner = 0;         // the notification area the last dock request went to
    bool dockPending = false;      // that request has not been answered by an embedding yet
    int dockedAgainOnRelease = 0;  // since an area last appeared
    Time lastLeftPress = 0;
    bool leftPressCounts = false;  // the last left press can start a double-click
    int lastLeftX = 0;
    int lastLeftY = 0;
};

std::vector<std::unique_ptr<TrayIcon>> icons;
Window trayOwner = 0;

TrayIcon* Find(HWND window, UINT id) {
    for (auto& icon : icons) {
        if (icon->window == window && icon->id == id) return icon.get();
    }
    return nullptr;
}

TrayIcon* FindByXid(Window xid) {
    for (auto& icon : icons) {
        if (icon->xid == xid) return icon.get();
    }
    return nullptr;
}

void Update(TrayIcon& icon, const device::user::TrayIconState& state) {
    if (state.flags & NIF_ICON) {
        icon.hasImage = state.hasImage;
        icon.image = state.hasImage ? state.image : device::user::IconImage{};
        icon.sizes = state.hasImage ? state.sizes : std::vector<device::user::IconImage>{};
    }
    if (state.flags & NIF_TIP) icon.tip = state.tip;
    icon.showTip = (state.flags & NIF_TIP) != 0 && !icon.tip.empty();
}

void LookForTrayOwner() {
    Connection& c = Conn();
    XGrabServer(c.display);
    trayOwner = XGetSelectionOwner(c.display, c.atoms.traySelection);
    if (trayOwner != 0) XSelectInput(c.display, trayOwner, StructureNotifyMask);
    XUngrabServer(c.display);
}

void SendDockRequest(TrayIcon& icon) {
    Connection& c = Conn();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = trayOwner;
    event.xclient.message_type = c.atoms.trayOpcode;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(LastEventTime());
    event.xclient.data.l[1] = kRequestDock;
    event.xclient.data.l[2] = static_cast<long>(icon.xid);
    XSendEvent(c.display, trayOwner, False, NoEventMask, &event);
}

void Dock(TrayIcon& icon) {
    if (trayOwner == 0) {
        device::Trace("x11", "no notification area on the display; tray icon %u waits for one",
                      icon.id);
        return;
    }
    SendDockRequest(icon);
    icon.askedOwner = trayOwner;
    icon.dockPending = true;
    device::Trace("x11", "tray icon %u of window 0x%x asked to dock with 0x%lx", icon.id,
                  icon.window, trayOwner);
}

std::string ProgramName() {
    const char* program = program_invocation_short_name;
    return program != nullptr ? program : "device";
}

// A panel that turns XEmbed icons into items of its own (LXQt's tray, Plasma's proxy) shows
// the icon window's name as the icon's tooltip: the name is the tip, or the program's name
// while there is none.
void ShowName(const TrayIcon& icon) {
    SetWindowName(icon.xid, icon.tip.empty() ? device::WideFromUtf8(ProgramName()) : icon.tip);
}

void CreateIconWindow(TrayIcon& icon) {
    Connection& c = Conn();
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | KeyPressMask;
    icon.width = icon.height = 22;
    icon.xid = XCreateWindow(c.display, c.root, 0, 0, static_cast<unsigned>(icon.width),
                             static_cast<unsigned>(icon.height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    long info[2] = {0, kXembedMapped};  // XEmbed version 0; map it once embedded
    XChangeProperty(c.display, icon.xid, c.atoms.xembedInfo, c.atoms.xembedInfo, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(info), 2);
    std::string name = ProgramName();
    XClassHint classHint{name.data(), name.data()};
    XSetClassHint(c.display, icon.xid, &classHint);
    ShowName(icon);
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize;
        hints->min_width = hints->min_height = 16;
        XSetWMNormalHints(c.display, icon.xid, hints);
        XFree(hints);
    }
}

void Paint(TrayIcon& icon) {
    Connection& c = Conn();
    if (c.lost) return;
    XClearWindow(c.display, icon.xid);
    if (!icon.hasImage || icon.image.width <= 0) return;
    // Drawn at the tray's size, keeping the image's proportions, from the image of the group
    // that fits the slot (a smaller one scaled up would blur).
    int side = std::max(1, std::min(icon.width, icon.height));
    device::user::IconImage scaled =
        ScaleImage(FittingImage(icon.sizes, icon.image, side), side, side);
    Canvas canvas(icon.xid);
    canvas.Icon(scaled, (icon.width - side) / 2, (icon.height - side) / 2);
}

void Mouse(TrayIcon& icon, UINT message) {
    device::user::Core().InputTrayMouse(icon.window, icon.id, message);
}

void OnButton(TrayIcon& icon, XButtonEvent& event, bool down) {
    NoteEventTime(event.time);
    device::user::Core().InputCursorMoved(POINT{event.x_root, event.y_root});
    HideTrayTip();
    switch (event.button) {
        case Button1:
            if (!down) {
                Mouse(icon, WM_LBUTTONUP);
            } else if (icon.leftPressCounts &&
                       IsDoubleClick(icon.lastLeftPress, event.time, event.x - icon.lastLeftX,
                                     event.y - icon.lastLeftY)) {
                icon.leftPressCounts = false;
                Mouse(icon, WM_LBUTTONDBLCLK);
            } else {
                icon.leftPressCounts = true;
                icon.lastLeftPress = event.time;
                icon.lastLeftX = event.x;
                icon.lastLeftY = event.y;
                Mouse(icon, WM_LBUTTONDOWN);
            }
            break;
        case Button2:
            Mouse(icon, down ? kMiddleButtonDown : kMiddleButtonUp);
            break;
        case Button3:
            Mouse(icon, down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
            break;
        default:
            break;  // the wheel
    }
}

}  // namespace

const device::user::IconImage& FittingImage(const std::vector<device::user::IconImage>& sizes,
                                            const device::user::IconImage& fallback, int side) {
    const device::user::IconImage* best = nullptr;
    for (const auto& image : sizes) {
        if (image.width <= 0 || image.height <= 0) continue;
        bool fits = image.width >= side && image.height >= side;
        if (best == nullptr) {
            best = &image;
        } else if (fits) {
            bool bestFits = best->width >= side && best->height >= side;
            if (!bestFits || image.width < best->width) best = &image;
        } else if (best->width < side && image.width > best->width) {
            best = &image;
        }
    }
    return best != nullptr ? *best : fallback;
}

bool IsDoubleClick(Time previous, Time now, int dx, int dy) {
    // Server time is in milliseconds and wraps; the unsigned difference stays right.
    auto elapsed = static_cast<std::uint32_t>(now - previous);
    return elapsed <= kDoubleClickTime && std::abs(dx) <= kDoubleClickDistance &&
           std::abs(dy) <= kDoubleClickDistance;
}

bool OnTrayIconAdded(const device::user::TrayIconState& state) {
    Connection& c = Conn();
    if (c.lost) return true;
    if (Find(state.window, state.id) != nullptr) return false;
    auto icon = std::make_unique<TrayIcon>();
    icon->window = state.window;
    icon->id = state.id;
    Update(*icon, state);
    CreateIconWindow(*icon);
    if (trayOwner == 0) LookForTrayOwner();
    Dock(*icon);
    icons.push_back(std::move(icon));
    Flush();
    return true;
}

bool OnTrayIconModified(const device::user::TrayIconState& state) {
    TrayIcon* icon = Find(state.window, state.id);
    if (icon == nullptr || Conn().lost) return icon != nullptr;
    std::u16string tip = icon->tip;
    Update(*icon, state);
    if (icon->tip != tip) ShowName(*icon);
    Paint(*icon);
    Flush();
    return true;
}

void OnTrayIconDeleted(HWND window, UINT id) {
    TrayIcon* icon = Find(window, id);
    if (icon == nullptr) return;
    HideTrayTip();
    Connection& c = Conn();
    if (!c.lost) XDestroyWindow(c.display, icon->xid);
    device::Trace("x11", "tray icon %u of window 0x%x undocked", id, window);
    std::erase_if(icons, [icon](const auto& held) { return held.get() == icon; });
    Flush();
}

bool HandleTrayEvent(XEvent& event) {
    Connection& c = Conn();
    if (HandleTrayTipEvent(event)) return true;
    if (event.type == ClientMessage && event.xclient.window == c.root &&
        event.xclient.message_type == c.atoms.manager &&
        static_cast<Atom>(event.xclient.data.l[1]) == c.atoms.traySelection) {
        LookForTrayOwner();
        device::Trace("x11", "a notification area appeared (0x%lx); docking again", trayOwner);
        // A new area may replace one that still holds icons: they move to the new one.
        for (auto& icon : icons) {
            icon->dockedAgainOnRelease = 0;
            if (!icon->docked || icon->askedOwner != trayOwner) Dock(*icon);
        }
        Flush();
        return true;
    }
    if (event.type == DestroyNotify && trayOwner != 0 && event.xdestroywindow.window == trayOwner) {
        trayOwner = 0;
        device::Trace("x11", "the notification area went away; the tray icons wait for another");
        return true;
    }
    TrayIcon* icon = FindByXid(event.xany.window);
    if (icon == nullptr) return false;
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) Paint(*icon);
            break;
        case ConfigureNotify:
            if (event.xconfigure.width != icon->width || event.xconfigure.height != icon->height) {
                icon->width = event.xconfigure.width;
                icon->height = event.xconfigure.height;
                Paint(*icon);
            }
            break;
        case ReparentNotify:
            icon->docked = event.xreparent.parent != c.root;
            if (icon->docked) {
                icon->dockPending = false;
                device::Trace("x11", "tray icon %u of window 0x%x docked", icon->id, icon->window);
            } else {
                // The tray died or let the icon go: keep it out of sight, and dock with the
                // area that replaced it, if there is one.
                XUnmapWindow(c.display, icon->xid);
                device::Trace("x11", "tray icon %u of window 0x%x waits for a notification area",
                              icon->id, icon->window);
                // An area that is replaced lets its icons go, before or after the new one has
                // taken them: unless a request to the new one is still on its way, ask again.
                LookForTrayOwner();
                bool onItsWay = icon->dockPending && icon->askedOwner == trayOwner;
                if (trayOwner != 0 && !onItsWay &&
                    icon->dockedAgainOnRelease < kDockRequestsOnRelease) {
                    ++icon->dockedAgainOnRelease;
                    Dock(*icon);
                }
            }
            break;
        case ButtonPress:
        case ButtonRelease:
            OnButton(*icon, event.xbutton, event.type == ButtonPress);
            break;
        case MotionNotify:
            NoteEventTime(event.xmotion.time);
            device::user::Core().InputCursorMoved(
                POINT{event.xmotion.x_root, event.xmotion.y_root});
            Mouse(*icon, WM_MOUSEMOVE);
            break;
        case EnterNotify:
            // Only the pointer's own arrival: not the end of a menu's grab over the icon.
            if (icon->showTip && event.xcrossing.mode == NotifyNormal) {
                ShowTrayTip(icon->tip, event.xcrossing.x_root,
                            event.xcrossing.y_root - event.xcrossing.y, icon->height);
            }
            break;
        case LeaveNotify:
            HideTrayTip();
            break;
        case KeyPress: {
            // The keyboard's own context-menu request on a focused icon.
            KeySym symbol = XLookupKeysym(&event.xkey, 0);
            if (symbol == XK_Menu || (symbol == XK_F10 && (event.xkey.state & ShiftMask))) {
                Mouse(*icon, WM_CONTEXTMENU);
            }
            break;
        }
        default:
            break;
    }
    Flush();
    return true;
}

}  // namespace device::x11
