// Dialogs and controls as X windows: creation, the window manager's hints, showing, moving.
#include "dialog_windows.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "fonts.h"
#include "paint.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "user/presenter_services.h"
#include "win_user.h"

namespace device::x11 {
namespace {

using device::user::WindowKind;

// Owns the records. A ShownWindow pointer stays valid while other windows come and go, until
// OnWindowDestroyed erases its own entry.
std::map<HWND, std::unique_ptr<ShownWindow>> byHandle;
// Leads to the handle and not to the record, so a lookup by X window still passes through byHandle
// and gives null once the record is gone.
std::map<Window, HWND> byXid;

// Keys, focus and structure changes are selected on the dialog alone. A key event that a control
// does not select propagates up to its dialog's window.
const long kTopLevelEvents = ExposureMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                             StructureNotifyMask | PropertyChangeMask | ButtonPressMask;
const long kControlEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;

bool IsTopLevel(const ShownWindow& w) { return w.parent == 0; }

// X refuses to create or resize a window to zero width or height, so every size sent to the server
// has a floor of one pixel.
int Width(const RECT& r) { return std::max<LONG>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<LONG>(1, r.bottom - r.top); }

// The length is the byte count of the UTF-8 text without a terminator; an empty text leaves an
// empty property.
void SetUtf8Property(Window xid, Atom property, const std::u16string& text) {
    Connection& c = Conn();
    std::string utf8 = device::Utf8FromWide(text);
    XChangeProperty(c.display, xid, property, c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
}

// Window managers that know _NET_WM_NAME read the UTF-8 title from it; XStoreName sets the older
// WM_NAME for the others.
void SetTitle(const ShownWindow& w) {
    Connection& c = Conn();
    SetUtf8Property(w.xid, c.atoms.netWmName, w.text);
    std::string utf8 = device::Utf8FromWide(w.text);
    XStoreName(c.display, w.xid, utf8.c_str());
}

// Dialogs keep the size the template gives them.
void SetSizeHints(const ShownWindow& w) {
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    int width = Width(w.rect) + w.extraWidth;
    int height = Height(w.rect) + w.extraHeight;
    // Equal minimum and maximum sizes are what stop the user from resizing the dialog. They
    // include the extra room, so they must be set again whenever FitDialog changes it, or the
    // window manager may hold the window to the old size.
    hints->flags = PMinSize | PMaxSize | PSize;
    hints->min_width = hints->max_width = hints->width = width;
    hints->min_height = hints->max_height = hints->height = height;
    // A template placed at the origin leaves the placement to the window manager.
    if (w.rect.left != 0 || w.rect.top != 0) {
        hints->flags |= PPosition;
        hints->x = w.rect.left;
        hints->y = w.rect.top;
    }
    XSetWMNormalHints(Conn().display, w.xid, hints);
    XFree(hints);
}

// Runs between creating and mapping the window, because a window manager reads most of these
// properties when the window is first mapped.
void SetWindowManagerHints(ShownWindow& w) {
    Connection& c = Conn();
    Atoms& a = c.atoms;
    SetTitle(w);
    SetSizeHints(w);

    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(c.display, w.xid, &wmHints);

    const char* program = program_invocation_short_name;
    std::string instance = program != nullptr ? program : "device";
    // XClassHint wants writable character pointers, hence the std::string. It has to live only
    // until XSetClassHint returns, since the values go into a property on the server.
    XClassHint classHint{instance.data(), instance.data()};
    XSetClassHint(c.display, w.xid, &classHint);

    // With WM_DELETE_WINDOW announced, the close button arrives as a client message. Without it a
    // window manager may cut the whole display connection to close the window.
    Atom protocols[] = {a.wmDeleteWindow};
    XSetWMProtocols(c.display, w.xid, protocols, 1);

    // Xlib takes format 32 data as an array of long, even where long has 64 bits. An int here
    // would make it read past the variable.
    long pid = getpid();
    XChangeProperty(c.display, w.xid, a.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom type = a.netWmWindowTypeDialog;
    XChangeProperty(c.display, w.xid, a.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);

    // Tells the window manager which dialog this one belongs to, so that it can keep it above its
    // owner. The owner must already have its record.
    if (ShownWindow* owner = FindShown(w.owner)) {
        XSetTransientForHint(c.display, w.xid, owner->xid);
    }
    if (w.style & DS_MODALFRAME) {
        // A modal frame: moved and closed, never minimised or resized.
        long motif[5] = {1L | 2L, 4L | 32L, 2L | 8L | 16L, 0, 0};
        // The same atom serves as the property's name and as its type.
        XChangeProperty(c.display, w.xid, a.motifWmHints, a.motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
    }
    // Before the first map the client writes its initial _NET_WM_STATE itself. Only an owned
    // dialog is marked modal, as there must be a window for it to block.
    if (w.owner != 0 && (w.style & DS_MODALFRAME)) {
        Atom modal = a.netWmStateModal;
        XChangeProperty(c.display, w.xid, a.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&modal), 1);
    }
}

// The button starts at 1x1 in the corner; FitDialog gives it its place and size before the dialog
// is shown. Mapping it now is harmless, since a subwindow is not seen until its parent is mapped.
// It has no entry in byHandle or byXid and is found through FindByOkButton.
void CreateOkStandIn(ShownWindow& w) {
    Connection& c = Conn();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = Colours().buttonFace.pixel;
    attributes.event_mask = kControlEvents;
    w.okButton = XCreateWindow(c.display, w.xid, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(c.display, w.okButton, "OK");
    XMapWindow(c.display, w.okButton);
}

// Lays out what the stand-in font needs beyond the core's geometry: static texts wider than
// their control (the free font runs wider than the device's), and the caption OK stand-in
// at the bottom right, below the controls.
void FitDialog(ShownWindow& dialog) {
    Connection& c = Conn();
    int baseX = 6, baseY = 13;
    BaseUnits(dialog.font, &baseX, &baseY);
    // Margins are 7 dialog units: a quarter of the base width across and an eighth of the base
    // height down. With base units 6 and 13 that gives 10 and 11 pixels.
    int marginX = 7 * baseX / 4;
    int marginY = 7 * baseY / 8;
    int width = Width(dialog.rect);
    int height = Height(dialog.rect);
    int needWidth = width;
    int childrenBottom = 0;
    for (auto& [handle, child] : byHandle) {
        if (child->parent != dialog.hwnd || child->xid == 0) continue;
        childrenBottom = std::max<int>(childrenBottom, child->rect.bottom);
        if (child->kind != WindowKind::Static || (child->style & SS_TYPEMASK) == SS_ICON) {
            continue;
        }
        int text = TextWidth(dialog.font, child->text) + 2;
        // Only left-aligned text is widened, because growing to the right leaves its start in
        // place. A text of 118 pixels at left 10 in a control 100 wide gets a drawnWidth of 120
        // and, with a margin of 10, asks for a dialog 140 wide. The control's rect keeps the
        // core's geometry.
        if (text > Width(child->rect) && (child->style & SS_TYPEMASK) == SS_LEFT) {
            child->drawnWidth = text;
            XResizeWindow(c.display, child->xid, static_cast<unsigned>(text),
                          static_cast<unsigned>(Height(child->rect)));
            needWidth = std::max(needWidth, static_cast<int>(child->rect.left) + text + marginX);
        }
    }
    // Room for the whole title beside the window manager's icon and buttons.
    if ((dialog.style & WS_CAPTION) == WS_CAPTION) {
        // A title 100 pixels wide with a base height of 13 asks for 100 * 5 / 4 + 9 * 13 = 242
        // pixels.
        needWidth = std::max(needWidth, TextWidth(dialog.font, dialog.text) * 5 / 4 + 9 * baseY);
    }
    // Never negative, as needWidth starts at the core's width. The core's rect is left alone and
    // the difference is kept apart, so whoever needs the real window size must add the extras.
    dialog.extraWidth = needWidth - width;
    dialog.extraHeight = 0;
    if (dialog.okButton != 0) {
        int buttonWidth = 50 * baseX / 4;
        int buttonHeight = 14 * baseY / 8;
        // The button sits at the dialog's bottom unless the controls reach too far down. With
        // height 200, margin 11 and a button 22 high, controls ending at 100 give top 167 and no
        // extra height; controls ending at 190 give top 201 and 34 extra pixels.
        int top = std::max(childrenBottom + marginY, height - marginY - buttonHeight);
        dialog.extraHeight = std::max(0, top + buttonHeight + marginY - height);
        int left = needWidth - marginX - buttonWidth;
        dialog.okRect = RECT{left, top, left + buttonWidth, top + buttonHeight};
        XMoveResizeWindow(c.display, dialog.okButton, left, top, static_cast<unsigned>(buttonWidth),
                          static_cast<unsigned>(buttonHeight));
    }
    XResizeWindow(c.display, dialog.xid, static_cast<unsigned>(needWidth),
                  static_cast<unsigned>(height + dialog.extraHeight));
    // The size limits have to follow the new extras set above.
    SetSizeHints(dialog);
    dialog.fitted = true;
}

// Without a window manager nothing places an owned window; centre it over its owner.
void CentreOverOwner(ShownWindow& w) {
    ShownWindow* owner = FindShown(w.owner);
    // A window with a position of its own keeps it, and an owner that is not on screen gives
    // nothing to centre over.
    if (owner == nullptr || !owner->mapped || w.rect.left != 0 || w.rect.top != 0) return;
    Window child = 0;
    int x = 0, y = 0;
    Connection& c = Conn();
    // The window manager may have moved the owner or put it inside a frame, so its place on the
    // root window is asked from the server and not taken from its rect.
    XTranslateCoordinates(c.display, owner->xid, c.root, 0, 0, &x, &y, &child);
    int ownerWidth = Width(owner->rect) + owner->extraWidth;
    int ownerHeight = Height(owner->rect) + owner->extraHeight;
    int width = Width(w.rect) + w.extraWidth;
    int height = Height(w.rect) + w.extraHeight;
    // An owner at x 100 and 300 wide puts a window 200 wide at 150. The floor of zero keeps the
    // top left corner on the screen when the window is larger than its owner.
    XMoveWindow(c.display, w.xid, std::max(0, x + (ownerWidth - width) / 2),
                std::max(0, y + (ownerHeight - height) / 2));
}

}  // namespace

// Gives null for a handle with no record, including a window whose creation was skipped. The On...
// handlers rely on this to ignore such windows.
ShownWindow* FindShown(HWND hwnd) {
    auto found = byHandle.find(hwnd);
    return found != byHandle.end() ? found->second.get() : nullptr;
}

ShownWindow* FindShownByXid(Window xid) {
    auto found = byXid.find(xid);
    return found != byXid.end() ? FindShown(found->second) : nullptr;
}

ShownWindow* FindByOkButton(Window xid) {
    for (auto& [handle, w] : byHandle) {
        if (w->okButton != 0 && w->okButton == xid) return w.get();
    }
    return nullptr;
}

// Fills the record from the core's state, creates the X window, registers both and only then shows
// it. Nothing is recorded when the display is lost or a control's parent has no X window, so later
// calls for that window find nothing and return.
void OnWindowCreated(const device::user::WindowState& state) {
    Connection& c = Conn();
    if (c.lost) return;
    auto shown = std::make_unique<ShownWindow>();
    ShownWindow& w = *shown;
    w.hwnd = state.window;
    w.parent = state.parent;
    w.owner = state.owner;
    w.kind = state.kind;
    w.style = state.style;
    w.exStyle = state.exStyle;
    w.id = state.id;
    w.rect = state.rect;
    w.text = state.text;
    w.visible = state.visible;
    w.enabled = state.enabled;

    XSetWindowAttributes attributes{};
    attributes.background_pixel = Colours().face.pixel;
    // On a resize the server keeps the old contents at the top left instead of discarding them.
    attributes.bit_gravity = NorthWestGravity;
    if (IsTopLevel(w)) {
        // The template's font, as DialogBaseUnits opened it for the dialog's units.
        XftFont* font = state.font ? DialogFont(state.font->face, state.font->pointSize) : nullptr;
        w.font = font != nullptr ? font : UiFont();
        attributes.event_mask = kTopLevelEvents;
        w.xid = XCreateWindow(
            c.display, c.root, w.rect.left, w.rect.top, static_cast<unsigned>(Width(w.rect)),
            static_cast<unsigned>(Height(w.rect)), 0, CopyFromParent, InputOutput, CopyFromParent,
            CWBackPixel | CWBitGravity | CWEventMask, &attributes);
        SetWindowManagerHints(w);
        if (w.exStyle & WS_EX_CAPTIONOKBTN) CreateOkStandIn(w);
    } else {
        ShownWindow* parent = FindShown(w.parent);
        // The parent must come first: it provides the X window to create in and the font.
        if (parent == nullptr || parent->xid == 0) return;
        w.font = parent->font;
        attributes.event_mask = kControlEvents;
        w.xid = XCreateWindow(c.display, parent->xid, w.rect.left, w.rect.top,
                              static_cast<unsigned>(Width(w.rect)),
                              static_cast<unsigned>(Height(w.rect)), 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (w.visible) XMapWindow(c.display, w.xid);
        // A control that joins a dialog already laid out changes what the stand-in needs.
        parent->fitted = false;
    }
    // Registration comes before OnWindowShown, which looks the record up by its handle. The
    // reference w stays good after the move, because only the pointer's ownership changes hands.
    byXid[w.xid] = w.hwnd;
    byHandle[w.hwnd] = std::move(shown);
    if (IsTopLevel(*FindShown(state.window)) && state.visible) OnWindowShown(state.window, true);
    Flush();
}

void OnWindowDestroyed(HWND window) {
    ShownWindow* w = FindShown(window);
    if (w == nullptr) return;
    Connection& c = Conn();
    // The server destroys the subwindows with their parent; forget them so they are not
    // destroyed twice.
    std::vector<HWND> children;
    // The handles are collected first and their records changed in a second pass.
    for (auto& [handle, child] : byHandle) {
        if (child->parent == window) children.push_back(handle);
    }
    for (HWND child : children) {
        byXid.erase(byHandle[child]->xid);
        // The child's record stays until its own OnWindowDestroyed. The zero xid then keeps
        // XDestroyWindow from being called on a window that is already gone, and makes painting
        // and the other handlers skip it.
        byHandle[child]->xid = 0;
    }
    if (w->xid != 0 && !c.lost) XDestroyWindow(c.display, w->xid);
    byXid.erase(w->xid);
    // Frees the record, so w must not be used after this.
    byHandle.erase(window);
    Flush();
}

// Shows or hides a window. A dialog is laid out, centred if need be and then mapped, in that
// order, so that the window manager first sees it at its final size.
void OnWindowShown(HWND window, bool visible) {
    ShownWindow* w = FindShown(window);
    Connection& c = Conn();
    if (w == nullptr || w->xid == 0 || c.lost) return;
    w->visible = visible;
    if (!IsTopLevel(*w)) {
        if (visible) {
            XMapWindow(c.display, w->xid);
        } else {
            XUnmapWindow(c.display, w->xid);
        }
    } else if (visible) {
        if (!w->fitted) FitDialog(*w);
        // Only a dialog that was withdrawn is centred, so showing one that is already up does not
        // pull it back from where the user moved it. It comes after FitDialog because the centring
        // counts the extra size.
        if (w->withdrawn) CentreOverOwner(*w);
        w->withdrawn = false;
        XMapRaised(c.display, w->xid);
        device::Trace("x11", "window 0x%x mapped", window);
        // The window manager may have minimised a shown dialog this one owns (the modal
        // About box) together with it: it comes back with its owner.
        for (auto& [handle, owned] : byHandle) {
            // Visible to the program and not withdrawn, yet not mapped, is how a minimised dialog
            // looks here. One the program itself has hidden stays hidden.
            if (owned->owner == window && owned->visible && !owned->withdrawn && !owned->mapped) {
                XMapRaised(c.display, owned->xid);
                device::Trace("x11", "window 0x%x mapped with its owner", handle);
            }
        }
    } else {
        w->withdrawn = true;
        // Drops an activation still waiting for the map, so that a later show does not take the
        // keyboard because of it.
        w->activateOnMap = false;
        // Besides unmapping, this sends the root window a synthetic UnmapNotify. A minimised
        // window is unmapped already, and this is how the window manager learns that it should let
        // go of it.
        XWithdrawWindow(c.display, w->xid, c.screen);
        device::Trace("x11", "window 0x%x withdrawn", window);
    }
    Flush();
}

void OnWindowMoved(HWND window, const RECT& rect) {
    ShownWindow* w = FindShown(window);
    Connection& c = Conn();
    if (w == nullptr || w->xid == 0 || c.lost) return;
    // The core's rectangle is stored as given; the extras are added only to the size sent to the
    // server.
    w->rect = rect;
    XMoveResizeWindow(c.display, w->xid, rect.left, rect.top,
                      static_cast<unsigned>(Width(rect) + w->extraWidth),
                      static_cast<unsigned>(Height(rect) + w->extraHeight));
    if (IsTopLevel(*w)) {
        // The extras were worked out for the old size. A visible dialog is fitted again at once, a
        // hidden one when it is next shown.
        w->fitted = false;
        if (w->visible) FitDialog(*w);
    }
    Flush();
}

void OnWindowEnabled(HWND window, bool enabled) {
    ShownWindow* w = FindShown(window);
    if (w == nullptr) return;
    w->enabled = enabled;
    // A button disabled while held down must not come back looking pressed when it is enabled
    // again.
    if (!enabled) w->pressed = false;
    Repaint(window);
    // A disabled dialog (the owner of a modal one) shows its controls greyed.
    if (IsTopLevel(*w)) {
        for (auto& [handle, child] : byHandle) {
            if (child->parent == window) Repaint(handle);
        }
        if (w->okButton != 0) PaintOkButton(*w);
        Flush();
    }
}

void OnTextChanged(HWND window, const std::u16string& text) {
    ShownWindow* w = FindShown(window);
    if (w == nullptr || Conn().lost) return;
    w->text = text;
    if (IsTopLevel(*w)) {
        SetTitle(*w);
    } else if (ShownWindow* parent = FindShown(w->parent)) {
        // A longer static text can need a wider dialog. For a hidden dialog the cleared flag
        // leaves the work to OnWindowShown.
        parent->fitted = false;
        if (parent->visible) FitDialog(*parent);
    }
    Repaint(window);
}

void OnFocusChanged(HWND from, HWND to) {
    // The default push button's mark follows the focus among push buttons, so every
    // button of the dialogs involved is drawn again.
    for (HWND changed : {from, to}) {
        ShownWindow* w = FindShown(changed);
        // Either side of the change may have no record, for instance when no window had the focus
        // before.
        if (w == nullptr) continue;
        // When the dialog itself has the focus it stands for its own group of buttons. Which
        // button gets the mark is decided in CarriesDefaultMark from the core's current focus, not
        // from these two handles.
        HWND dialog = w->parent != 0 ? w->parent : w->hwnd;
        for (auto& [handle, child] : byHandle) {
            if (child->parent == dialog && child->kind == WindowKind::Button) Repaint(handle);
        }
    }
}

// Brings a mapped dialog to the front and gives it the keyboard; controls are ignored. For a
// dialog not mapped yet the wish is only noted in activateOnMap.
void OnActivated(HWND window) {
    ShownWindow* w = FindShown(window);
    Connection& c = Conn();
    if (w == nullptr || !IsTopLevel(*w) || c.lost) return;
    if (!w->mapped) {
        // A window being shown is activated before it is mapped: the keyboard follows the
        // map. A hidden window made foreground stays as it is.
        w->activateOnMap = device::user::Core().IsWindowVisible(window) != FALSE;
        return;
    }
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(c.display, &focused, &revert);
    // The server already has the keyboard on this window, so a request would change nothing.
    if (focused == w->xid) return;
    XRaiseWindow(c.display, w->xid);
    // Ask the window manager, which may refuse; without one, take the focus directly.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w->xid;
    event.xclient.message_type = c.atoms.netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    // The time of the last event lets the window manager tell a fresh request from a stale one and
    // turn down the latter.
    event.xclient.data.l[1] = static_cast<long>(LastEventTime());
    // Sent to the root window with the substructure masks, which is where a window manager listens
    // for such requests.
    XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The server ignores this when its last focus change is newer than the given time. A window
    // that is not viewable causes an X error, which OnXError only traces.
    XSetInputFocus(c.display, w->xid, RevertToParent, LastEventTime());
    Flush();
}

void OnIconSet(HWND window, int which, const device::user::IconImage* image,
               const std::vector<device::user::IconImage>& sizes) {
    ShownWindow* w = FindShown(window);
    Connection& c = Conn();
    if (w == nullptr || w->xid == 0 || c.lost) return;
    // A null or empty image takes the icon away.
    bool has = image != nullptr && image->width > 0 && image->height > 0;
    if (which == ICON_BIG) {
        w->hasBigIcon = has;
        w->bigIcon = has ? *image : device::user::IconImage{};
    } else {
        w->hasSmallIcon = has;
        w->smallIcon = has ? *image : device::user::IconImage{};
    }
    // An empty list keeps the sizes given earlier, so setting one icon does not lose the group.
    // They are dropped only when neither icon is left.
    if (!sizes.empty()) w->iconSizes = sizes;
    if (!w->hasBigIcon && !w->hasSmallIcon) w->iconSizes.clear();
    if (!IsTopLevel(*w)) {
        // An icon control takes the size of its picture, as on the device.
        if (has && (w->style & SS_TYPEMASK) == SS_ICON) {
            // The control only grows, never shrinks: at left 10 with no width, a picture 32 wide
            // moves its right edge to 42.
            w->rect.right = std::max<LONG>(w->rect.right, w->rect.left + image->width);
            w->rect.bottom = std::max<LONG>(w->rect.bottom, w->rect.top + image->height);
            XResizeWindow(c.display, w->xid, static_cast<unsigned>(Width(w->rect)),
                          static_cast<unsigned>(Height(w->rect)));
        }
        Repaint(window);
        return;
    }
    // _NET_WM_ICON: width, height, then the ARGB pixels, for each size the window has: the
    // small and big icons as set, and every other size of their group, so that the window
    // manager and the task bar draw whichever size they need without scaling.
    std::vector<long> data;
    std::vector<std::pair<int, int>> given;
    auto append = [&](const device::user::IconImage& icon) {
        auto size = std::make_pair(icon.width, icon.height);
        // The first picture of a size wins, which is why the icons set by the program are appended
        // before the group. Icons of 16 and 32 with a group of 16, 32 and 48 give three pictures,
        // the first two being those set.
        if (std::find(given.begin(), given.end(), size) != given.end()) return;
        given.push_back(size);
        data.push_back(icon.width);
        data.push_back(icon.height);
        for (std::uint32_t pixel : icon.pixels) data.push_back(static_cast<long>(pixel));
    };
    if (w->hasSmallIcon) append(w->smallIcon);
    if (w->hasBigIcon) append(w->bigIcon);
    for (const auto& size : w->iconSizes) append(size);
    if (data.empty()) {
        // With no picture left the property is removed, so that the window manager falls back to
        // its own default icon.
        XDeleteProperty(c.display, w->xid, c.atoms.netWmIcon);
    } else {
        XChangeProperty(c.display, w->xid, c.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
    }
    Flush();
}

}  // namespace device::x11
