// The built-in child controls: push buttons and static texts and icons.
#include "window_manager.h"

namespace device::user {

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto button = FindWindowObject(window);
    if (!button) return 0;
    switch (message) {
        case BM_CLICK:
            if (!button->enabled) return 0;
            if (button->parent != 0) {
                SendMessageW(button->parent, WM_COMMAND,
                             MAKEWPARAM(static_cast<WORD>(button->id), BN_CLICKED),
                             static_cast<LPARAM>(window));
            }
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE) SendMessageW(window, BM_CLICK, 0, 0);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON |
                   ((button->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                                      : DLGC_UNDEFPUSHBUTTON);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return DLGC_STATIC;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace device::user
