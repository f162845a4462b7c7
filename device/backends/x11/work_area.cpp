/*
 * Works out the screen area left free for windows. WorkArea reads the manager's rectangle and the
 * docks' struts from X properties on each call, with nothing cached, and AreaClearOf combines them
 * by arithmetic alone, without touching the display. A source that is absent simply narrows
 * nothing.
 */
#include "work_area.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "connection.h"

namespace device::x11 {
namespace {

// The property's CARDINALs (format 32: longs on the client), or none.
std::vector<long> Cardinals(Window window, Atom property) {
    Connection& c = Conn();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(c.display, window, property, 0, 1024, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && data != nullptr) {
        // Xlib hands format 32 items over as an array of long, even where long has 64 bits.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::optional<RECT> ManagersWorkArea() {
    Connection& c = Conn();
    std::vector<long> areas = Cardinals(c.root, c.atoms.netWorkarea);
    std::vector<long> current = Cardinals(c.root, c.atoms.netCurrentDesktop);
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    // The property holds four numbers per desktop. If desktop 2 is current but only 4 values
    // exist, fewer than the 12 needed, the first desktop's area is used.
    if (areas.size() < 4 * (desktop + 1)) desktop = 0;
    if (areas.size() < 4) return std::nullopt;
    const long* a = &areas[4 * desktop];
    // Position and size become edges: 0, 30, 1920, 1050 gives a bottom of 1080.
    return RECT{static_cast<LONG>(a[0]), static_cast<LONG>(a[1]), static_cast<LONG>(a[0] + a[2]),
                static_cast<LONG>(a[1] + a[3])};
}

// The struts of the mapped windows at the top of the tree, where docks are.
std::vector<Strut> DockStruts() {
    Connection& c = Conn();
    std::vector<Strut> struts;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(c.display, c.root, &rootReturn, &parent, &children, &count)) return struts;
    for (unsigned i = 0; i < count; ++i) {
        std::vector<long> strut = Cardinals(children[i], c.atoms.netWmStrutPartial);
        // The older property is the fallback; both begin with left, right, top, bottom, so four
        // values are enough.
        if (strut.size() < 4) strut = Cardinals(children[i], c.atoms.netWmStrut);
        if (strut.size() < 4) continue;
        XWindowAttributes attributes{};
        // The window may have gone since the tree was read, and a dock that is not viewable takes
        // up no room.
        if (!XGetWindowAttributes(c.display, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        struts.push_back(Strut{strut[0], strut[1], strut[2], strut[3]});
    }
    if (children != nullptr) XFree(children);
    return struts;
}

}  // namespace

// Each edge only ever moves inwards, so a bar counted by both the manager and its strut is not
// subtracted twice. On a 1920x1080 screen, a work area starting at 30 and a bottom strut of 40
// give 0, 30, 1920, 1040.
RECT AreaClearOf(const RECT& screen, const std::optional<RECT>& workArea,
                 const std::vector<Strut>& struts) {
    long left = screen.left, top = screen.top, right = screen.right, bottom = screen.bottom;
    if (workArea) {
        left = std::max<long>(left, workArea->left);
        top = std::max<long>(top, workArea->top);
        right = std::min<long>(right, workArea->right);
        bottom = std::min<long>(bottom, workArea->bottom);
    }
    for (const Strut& strut : struts) {
        left = std::max(left, screen.left + strut.left);
        top = std::max(top, screen.top + strut.top);
        right = std::min(right, screen.right - strut.right);
        bottom = std::min(bottom, screen.bottom - strut.bottom);
    }
    if (right <= left || bottom <= top) return screen;
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                static_cast<LONG>(bottom)};
}

RECT WorkArea() {
    Connection& c = Conn();
    RECT screen{0, 0, DisplayWidth(c.display, c.screen), DisplayHeight(c.display, c.screen)};
    return AreaClearOf(screen, ManagersWorkArea(), DockStruts());
}

}  // namespace device::x11
