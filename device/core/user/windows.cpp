// Window state: destruction, visibility, enabling, focus, foreground, text and queries.
#include <algorithm>

#include "support/trace.h"
#include "support/wide_string.h"
#include "window_manager.h"

namespace device::user {
namespace {

// The window with the keyboard focus and the foreground window. Like the windows' own fields
// they are read and written only on the thread that owns the windows (window_manager.h), so
// they take no lock; the system's programs make all their windows on one thread.
HWND focusWindow = 0;
HWND foregroundWindow = 0;

void DestroyTree(const std::shared_ptr<Window>& window) {
    window->destroying = true;
    // Owned windows (a modal dialog over this one) go first, as on the platform.
    for (HWND top : TopLevelWindows()) {
        auto owned = FindWindowObject(top);
        if (owned && owned->owner == window->handle && !owned->destroying) DestroyWindow(top);
    }
    if (window->visible && window->parent == 0) {
        window->visible = false;
        Trace("user", "window 0x%x hidden", window->handle);
        CurrentPresenter().WindowShown(window->handle, false);
    }
    SendMessageW(window->handle, WM_DESTROY, 0, 0);
    for (HWND child : std::vector<HWND>(window->children)) {
        if (auto c = FindWindowObject(child)) DestroyTree(c);
    }
    SendMessageW(window->handle, WM_NCDESTROY, 0, 0);
    if (window->systemMenu != 0) DestroyMenu(window->systemMenu);
    if (focusWindow == window->handle) focusWindow = 0;
    if (foregroundWindow == window->handle) foregroundWindow = 0;
    RemoveWindowObject(window->handle);
    CurrentPresenter().WindowDestroyed(window->handle);
}

// The window that comes to the front when this one is shown: a disabled window (the owner of
// an open modal dialog) gives the front to the enabled window it owns.
HWND FrontWindowFor(const std::shared_ptr<Window>& window) {
    if (window->enabled) return window->handle;
    for (HWND top : TopLevelWindows()) {
        auto owned = FindWindowObject(top);
        if (owned && owned->owner == window->handle && owned->visible && owned->enabled) return top;
    }
    return window->handle;
}

}  // namespace

HWND DialogOf(HWND handle) {
    for (auto window = FindWindowObject(handle); window;
         window = FindWindowObject(window->parent)) {
        if (window->kind == WindowKind::Dialog) return window->handle;
    }
    return 0;
}

}  // namespace device::user

using namespace device::user;

BOOL IsWindow(HWND window) { return FindWindowObject(window) != nullptr ? TRUE : FALSE; }

BOOL DestroyWindow(HWND handle) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    const std::shared_ptr<Window>& window = found.value();
    if (window->destroying) return TRUE;
    if (window->parent != 0) {
        if (auto parent = FindWindowObject(window->parent)) {
            std::erase(parent->children, handle);
        }
    }
    device::Trace("user", "window 0x%x destroyed", handle);
    DestroyTree(window);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    const std::shared_ptr<Window>& window = found.value();
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    bool visible = command != SW_HIDE;
    bool minimized = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
    bool restored = window->minimized && !minimized && visible;
    // Showing a top-level window activates it, unless the command says otherwise.
    bool activates = visible && window->parent == 0 && command != SW_SHOWNA &&
                     command != SW_SHOWNOACTIVATE && command != SW_SHOWMINIMIZED &&
                     command != SW_MINIMIZE;
    if (window->visible != visible) {
        window->visible = visible;
        if (visible) {
            window->style |= WS_VISIBLE;
        } else {
            window->style &= ~WS_VISIBLE;
        }
        SendMessageW(handle, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
        device::Trace("user", "window 0x%x %s", handle, visible ? "shown" : "hidden");
        if (activates) SetForegroundWindow(FrontWindowFor(window));
        CurrentPresenter().WindowShown(handle, visible);
    } else if (activates) {
        // A window shown already comes to the front again, as when it is restored.
        SetForegroundWindow(FrontWindowFor(window));
    }
    if (visible && window->minimized != minimized) {
        window->minimized = minimized;
        device::Trace("user", "window 0x%x %s", handle, minimized ? "minimised" : "restored");
    } else if (restored) {
        window->minimized = false;
    }
    if (command == SW_HIDE && focusWindow != 0 &&
        (focusWindow == handle || IsChild(handle, focusWindow))) {
        // The focus leaves with a hidden window; the dialog restores it when shown again.
        SetFocus(0);
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND handle) {
    for (auto window = FindWindowObject(handle); window;
         window = FindWindowObject(window->parent)) {
        if (!window->visible) return FALSE;
        if (window->parent == 0) return TRUE;
    }
    return FALSE;
}

BOOL IsIconic(HWND handle) {
    auto window = FindWindowObject(handle);
    return window && window->minimized ? TRUE : FALSE;
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    const std::shared_ptr<Window>& window = found.value();
    BOOL wasDisabled = window->enabled ? FALSE : TRUE;
    bool enabled = enable != FALSE;
    if (window->enabled != enabled) {
        window->enabled = enabled;
        if (enabled) {
            window->style &= ~WS_DISABLED;
        } else {
            window->style |= WS_DISABLED;
        }
        SendMessageW(handle, WM_ENABLE, enable, 0);
        CurrentPresenter().WindowEnabled(handle, enabled);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND handle) {
    auto window = FindWindowObject(handle);
    return window && window->enabled ? TRUE : FALSE;
}

HWND GetParent(HWND handle) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const std::shared_ptr<Window>& window = found.value();
    return window->parent != 0 ? window->parent : window->owner;
}

HWND GetAncestor(HWND handle, UINT flags) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    std::shared_ptr<Window> window = found.value();
    switch (flags) {
        case GA_PARENT:
            return window->parent;
        case GA_ROOT:
        case GA_ROOTOWNER: {
            while (window->parent != 0) {
                auto parent = FindWindowObject(window->parent);
                if (!parent) break;
                window = parent;
            }
            if (flags == GA_ROOTOWNER) {
                while (window->owner != 0) {
                    auto owner = FindWindowObject(window->owner);
                    if (!owner) break;
                    window = owner;
                }
            }
            return window->handle;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

HWND GetWindow(HWND handle, UINT command) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const std::shared_ptr<Window>& window = found.value();
    if (command == GW_OWNER) return window->owner;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

BOOL IsChild(HWND parent, HWND handle) {
    if (parent == 0) return FALSE;
    auto window = FindWindowObject(handle);
    while (window && window->parent != 0) {
        if (window->parent == parent) return TRUE;
        window = FindWindowObject(window->parent);
    }
    return FALSE;
}

HWND SetFocus(HWND handle) {
    HWND previous = focusWindow;
    if (handle != 0) {
        if (auto found = WindowOf(handle); !found) {
            device::SetLastErrorFrom(found);
            return 0;
        }
    }
    if (handle == previous) return previous;
    focusWindow = handle;
    if (previous != 0 && IsWindow(previous)) SendMessageW(previous, WM_KILLFOCUS, handle, 0);
    if (handle != 0) {
        if (HWND dialog = DialogOf(handle); dialog != 0 && dialog != handle) {
            if (auto d = FindWindowObject(dialog)) d->savedFocus = handle;
        }
        SendMessageW(handle, WM_SETFOCUS, previous, 0);
    }
    CurrentPresenter().FocusChanged(previous, handle);
    return previous;
}

HWND GetFocus() { return focusWindow; }

HWND GetActiveWindow() { return foregroundWindow; }

BOOL SetForegroundWindow(HWND handle) {
    if (auto found = WindowOf(handle); !found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    HWND root = GetAncestor(handle, GA_ROOT);
    foregroundWindow = root;
    // The keyboard goes with the activation: to the control that had it in this window, else
    // to the window itself.
    if (focusWindow != root && !IsChild(root, focusWindow)) {
        auto window = FindWindowObject(root);
        HWND saved = window ? window->savedFocus : 0;
        SetFocus(saved != 0 && IsWindow(saved) ? saved : root);
    }
    CurrentPresenter().Activated(root);
    return TRUE;
}

HWND GetForegroundWindow() { return foregroundWindow; }

BOOL SetWindowTextW(HWND handle, LPCWSTR text) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

int GetWindowTextW(HWND handle, LPWSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        buffer[0] = 0;
        return 0;
    }
    const std::shared_ptr<Window>& window = found.value();
    int length = std::min<int>(static_cast<int>(window->text.size()), size - 1);
    std::copy_n(window->text.data(), length, buffer);
    buffer[length] = 0;
    return length;
}

int GetWindowTextLengthW(HWND handle) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    return static_cast<int>(found.value()->text.size());
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    if (rect == nullptr) return FALSE;
    *rect = found.value()->rect;
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    if (rect == nullptr) return FALSE;
    const std::shared_ptr<Window>& window = found.value();
    *rect =
        RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

LONG GetWindowLongW(HWND handle, int index) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const std::shared_ptr<Window>& window = found.value();
    switch (index) {
        case GWL_STYLE:
            return static_cast<LONG>(window->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(window->exStyle);
        case GWL_ID:
            return window->id;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = FindWindowObject(handle);
    if (!window) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageW(handle, WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(handle, SW_MINIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(handle, SW_RESTORE);
                    return 0;
                default:
                    return 0;
            }
        case WM_SETTEXT: {
            const auto* text = reinterpret_cast<LPCWSTR>(lParam);
            window->text = text != nullptr ? std::u16string(text) : std::u16string();
            CurrentPresenter().TextChanged(handle, window->text);
            return TRUE;
        }
        case WM_GETTEXT:
            return GetWindowTextW(handle, reinterpret_cast<LPWSTR>(lParam),
                                  static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(window->text.size());
        case WM_SETICON: {
            HICON icon = static_cast<HICON>(lParam);
            HICON& slot = wParam == ICON_BIG ? window->bigIcon : window->smallIcon;
            HICON previous = slot;
            slot = icon;
            IconImage image;
            std::shared_ptr<const std::vector<IconImage>> sizes;
            bool has = icon != 0 && QueryIconShared(icon, &image, &sizes);
            CurrentPresenter().IconSet(handle, wParam == ICON_BIG ? ICON_BIG : ICON_SMALL,
                                       has ? &image : nullptr, has ? *sizes : NoIconSizes());
            return previous;
        }
        default:
            return 0;
    }
}
