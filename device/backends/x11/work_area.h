// The part of the screen that panels and docks leave to windows: the window manager's
// _NET_WORKAREA for the current desktop, without the struts the docks on the screen reserve
// (a panel with no window manager, or one the manager has not reckoned with yet). Pop-up menus
// are kept inside it, clear of the bars.
#pragma once

#include <optional>
#include <vector>

#include "win_types.h"

namespace device::x11 {

// What a dock reserves along each edge of the screen, in pixels from that edge.
struct Strut {
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;
};

// The screen less the work area's outside and every strut; the whole screen where what is
// reserved would leave less than a pixel either way.
RECT AreaClearOf(const RECT& screen, const std::optional<RECT>& workArea,
                 const std::vector<Strut>& struts);

// The work area on the display.
RECT WorkArea();

}  // namespace device::x11
