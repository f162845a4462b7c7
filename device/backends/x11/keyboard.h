// X key events as the platform's virtual keys and characters.
#pragma once

#include <X11/Xlib.h>

#include "win_types.h"

namespace device::x11 {

struct KeyInput {
    UINT virtualKey = 0;  // 0: a key the platform has no virtual key for
    char16_t character = 0;
};

// The virtual key of the pressed key (by its unshifted symbol) and the character it types
// with the modifiers held, as the platform's TranslateMessage would give it (Ctrl+A is 1).
KeyInput TranslateKey(XKeyEvent& event);

}  // namespace device::x11
