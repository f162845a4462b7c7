// The input entry points: what a person did, as the messages the platform would deliver.
#include <array>
#include <atomic>

#include "notification_area.h"
#include "support/trace.h"
#include "window_manager.h"

namespace device::user {
namespace {

std::array<std::atomic<bool>, 256> keysDown{};

// Keyboard input goes to the focused window, else to the foreground window.
HWND KeyboardTarget() {
    if (HWND focus = GetFocus(); focus != 0 && IsWindow(focus)) return focus;
    if (HWND active = GetForegroundWindow(); active != 0 && IsWindow(active)) return active;
    return 0;
}

// A disabled window, or a window inside a disabled dialog, takes no mouse input.
bool TakesInput(HWND window) {
    for (HWND w = window; w != 0; w = GetAncestor(w, GA_PARENT)) {
        if (!IsWindowEnabled(w)) return false;
    }
    return IsWindow(window) != FALSE;
}

}  // namespace

void InputButtonClick(HWND button) {
    if (!TakesInput(button)) {
        Trace("user", "click on window 0x%x ignored: disabled or gone", button);
        return;
    }
    PostMessageW(button, BM_CLICK, 0, 0);
}

void InputKey(UINT virtualKey, bool down, char16_t character) {
    if (virtualKey > 0xFF) return;
    keysDown[virtualKey] = down;
    HWND target = KeyboardTarget();
    if (target == 0) return;
    // Alt makes the system-key messages; the held state of every key is what the
    // receiving thread has taken from its queue (GetKeyState).
    bool alt = keysDown[VK_MENU];
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM lParam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    if (!PostKeyMessage(target, message, virtualKey, lParam, down ? character : 0)) {
        Trace("user", "key 0x%x for window 0x%x lost: the window is gone", virtualKey, target);
    }
}

void InputTrayMouse(HWND window, UINT id, UINT mouseMessage) {
    TrayIconState icon;
    if (!NotificationAreaFind(window, id, &icon)) {
        Trace("shell", "input for unknown icon %u of window 0x%x ignored", id, window);
        return;
    }
    if ((icon.flags & 1u) == 0 || icon.callbackMessage == 0) return;  // no NIF_MESSAGE
    PostMessageW(window, icon.callbackMessage, id, static_cast<LPARAM>(mouseMessage));
}

void InputCloseRequest(HWND window) {
    if (IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
}

void InputCloseRequestAll() {
    for (HWND window : TopLevelWindows()) {
        if (auto w = FindWindowObject(window); w && w->owner == 0 && !w->destroying) {
            Trace("user", "close request to window 0x%x", window);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    }
}

void InputMinimize(HWND window) {
    if (IsWindow(window)) PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void InputSystemMenuChoice(HWND window, UINT id) {
    if (TakesInput(window)) PostMessageW(window, WM_SYSCOMMAND, id, 0);
}

void InputCaptionOk(HWND window) {
    if (!TakesInput(window)) return;
    if ((GetWindowLongW(window, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_CAPTIONOKBTN)) == 0) return;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void InputActivate(HWND window) {
    if (!IsWindow(window)) return;
    SetForegroundWindow(window);
    HWND root = GetAncestor(window, GA_ROOT);
    if (window != root) {
        SetFocus(window);
    } else if (GetFocus() == 0 || !IsChild(root, GetFocus())) {
        SendMessageW(root, WM_SETFOCUS, 0, 0);
    }
}

void InputMenuChoice(UINT id) { EndMenuTracking(id); }

void InputMenuCancel() { EndMenuTracking(0); }

}  // namespace device::user
