// A window's name as every reader finds it: WM_NAME in the ICCCM's encodings (STRING where the
// text is Latin-1, else COMPOUND_TEXT) and _NET_WM_NAME in UTF-8.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace device::x11 {

void SetWindowName(Window window, const std::u16string& name);

}  // namespace device::x11
