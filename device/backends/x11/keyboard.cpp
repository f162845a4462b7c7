// The key translation table.
#include "keyboard.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "connection.h"
#include "win_user.h"

namespace device::x11 {
namespace {

// One row of the lookup table. Several symbols may share a virtual key, as the left and right
// Shift do, so the table cannot be read backwards to a unique symbol.
struct KeyRow {
    KeySym symbol;
    UINT virtualKey;
};

// Keys other than letters, digits and function keys.
constexpr KeyRow kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_Prior, 0x21},
    {XK_Next, 0x22},
    {XK_End, 0x23},
    {XK_Home, 0x24},
    {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},
    {XK_Menu, 0x5D},
    {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},
};

UINT VirtualKeyOf(KeySym symbol) {
    // Letter keys have the code of the capital whatever the case of the symbol: XK_c gives 'A' +
    // 2, which is 'C'.
    if (symbol >= XK_a && symbol <= XK_z) return static_cast<UINT>('A' + (symbol - XK_a));
    if (symbol >= XK_A && symbol <= XK_Z) return static_cast<UINT>('A' + (symbol - XK_A));
    if (symbol >= XK_0 && symbol <= XK_9) return static_cast<UINT>('0' + (symbol - XK_0));
    // The function keys are consecutive in both numberings, so F5 gives 0x70 + 4 = 0x74.
    if (symbol >= XK_F1 && symbol <= XK_F24) return static_cast<UINT>(0x70 + (symbol - XK_F1));
    for (const KeyRow& row : kKeys) {
        if (row.symbol == symbol) return row.virtualKey;
    }
    // OnKey drops an event whose virtual key is 0.
    return 0;
}

char16_t CharacterOf(KeySym symbol, unsigned state) {
    // These keys are settled before the Control rule below, so Ctrl+Backspace still gives a
    // backspace.
    switch (symbol) {
        case XK_BackSpace:
            return u'\b';
        case XK_Tab:
        // Shift+Tab usually arrives as this symbol, and it types a tab all the same.
        case XK_ISO_Left_Tab:
            return u'\t';
        case XK_Return:
        case XK_KP_Enter:
            return u'\r';
        case XK_Escape:
            return 0x1B;
        default:
            break;
    }
    char16_t character = 0;
    // In these two ranges the key symbol equals the Unicode code point; the control codes between
    // them are left out.
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) {
        character = static_cast<char16_t>(symbol);
    } else if ((symbol & 0xFF000000) == 0x01000000 && (symbol & 0x00FFFFFF) <= 0xFFFF) {
        // Symbols of this form carry the code point in their low 24 bits: 0x010020AC gives 0x20AC.
        // Code points above 0xFFFF do not fit one char16_t and give no character.
        character = static_cast<char16_t>(symbol & 0xFFFF);
    }
    // Control with a letter types the control character, as on the device.
    if ((state & ControlMask) && character != 0) {
        // Ctrl+C folds 'c' to 'C' (0x43) and subtracts 0x40, giving 3. Ctrl+1 lies outside the
        // range '@' to '_' and types nothing.
        char16_t upper = (character >= u'a' && character <= u'z') ? character - 0x20 : character;
        if (upper >= u'@' && upper <= u'_') return static_cast<char16_t>(upper - u'@');
        return 0;
    }
    return character;
}

}  // namespace

KeyInput TranslateKey(XKeyEvent& event) {
    KeyInput input;
    // Group 0 and level 0 ignore Shift and the active layout, so Shift+1 is still the key '1'.
    KeySym base = XkbKeycodeToKeysym(Conn().display, static_cast<KeyCode>(event.keycode), 0, 0);
    input.virtualKey = VirtualKeyOf(base);
    KeySym typed = NoSymbol;
    char buffer[8];
    // This lookup does apply the modifiers and the layout, so the character can differ from the
    // virtual key: Shift+1 may type an exclamation mark.
    XLookupString(&event, buffer, sizeof buffer, &typed, nullptr);
    // If the lookup finds no symbol, the unshifted one stands in.
    input.character = CharacterOf(typed != NoSymbol ? typed : base, event.state);
    return input;
}

}  // namespace device::x11
