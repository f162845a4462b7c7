/*
 * Writes a window's name twice, as UTF-8 for _NET_WM_NAME and in an ICCCM encoding for WM_NAME.
 * Both come from the same converted string, and the first does not depend on the second
 * succeeding.
 */
#include "window_names.h"

#include <X11/Xutil.h>

#include "connection.h"
#include "support/trace.h"
#include "support/wide_string.h"

namespace device::x11 {

void SetWindowName(Window window, const std::u16string& name) {
    Connection& c = Conn();
    std::string utf8 = device::Utf8FromWide(name);
    XChangeProperty(c.display, window, c.atoms.netWmName, c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    char* list[] = {utf8.data()};
    XTextProperty text{};
    // Only negative results are failures; a positive one counts characters that could not be
    // converted, and the property is still set.
    if (Xutf8TextListToTextProperty(c.display, list, 1, XStdICCTextStyle, &text) < Success) {
        device::Trace("x11",
                      "window 0x%lx: name \"%s\" has no ICCCM encoding; WM_NAME keeps "
                      "its bytes",
                      window, utf8.c_str());
        XStoreName(c.display, window, utf8.c_str());
        return;
    }
    XSetWMName(c.display, window, &text);
    XFree(text.value);
}

}  // namespace device::x11
