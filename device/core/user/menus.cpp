// Menus: pop-up menus, the window's system menu, and modal tracking of a pop-up menu.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "kernel/handle_table.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "window_manager.h"

namespace device::user {
namespace {

struct Menu {
    bool popup = true;
    std::vector<MenuItem> items;
};

std::mutex menusMutex;
std::unordered_map<HMENU, Menu>& Menus() {
    static std::unordered_map<HMENU, Menu> menus;
    return menus;
}

// The menu behind a handle; the caller holds menusMutex.
Result<Menu*> MenuLocked(HMENU menu) {
    auto found = Menus().find(menu);
    if (found == Menus().end()) return Failure(ERROR_INVALID_MENU_HANDLE);
    return &found->second;
}

HMENU NewMenu(bool popup) {
    HMENU handle = NewHandleValue();
    std::lock_guard lock(menusMutex);
    Menus()[handle].popup = popup;
    return handle;
}

// The one tracked menu of the process: menus are modal, one at a time. Only the thread that
// owns the windows touches it, no lock: TrackPopupMenu's loop runs there, and the presenter
// calls the input entry points that end the tracking on that thread (presenter.h).
struct Tracking {
    bool active = false;
    bool decided = false;
    UINT choice = 0;
};
Tracking tracking;

}  // namespace

std::vector<MenuItem> QueryMenu(HMENU menu) {
    std::lock_guard lock(menusMutex);
    auto found = Menus().find(menu);
    return found == Menus().end() ? std::vector<MenuItem>{} : found->second.items;
}

void EndMenuTracking(UINT choice) {
    if (!tracking.active) return;
    tracking.decided = true;
    tracking.choice = choice;
}

}  // namespace device::user

using namespace device::user;

HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU CreateMenu() { return NewMenu(false); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(menusMutex);
    if (Menus().erase(menu) == 0) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    MenuItem item;
    item.flags = flags & ~MF_BYPOSITION;
    item.id = static_cast<UINT>(id);
    if ((flags & MF_SEPARATOR) == 0) {
        if (text == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        item.text = text;
    }
    std::lock_guard lock(menusMutex);
    auto found = MenuLocked(menu);
    if (!found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    auto& items = found.value()->items;
    if (flags & MF_BYPOSITION) {
        // A position past the end (-1 in particular) appends.
        std::size_t at = std::min<std::size_t>(position, items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
        return TRUE;
    }
    auto at = std::find_if(items.begin(), items.end(),
                           [position](const MenuItem& i) { return i.id == position; });
    if (at == items.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    items.insert(at, item);
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    return InsertMenuW(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(menusMutex);
    auto found = MenuLocked(menu);
    if (!found) {
        device::SetLastErrorFrom(found);
        return -1;
    }
    return static_cast<int>(found.value()->items.size());
}

namespace {

const MenuItem* FindItem(const std::vector<MenuItem>& items, UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
    for (const MenuItem& i : items) {
        if (i.id == item && (i.flags & MF_SEPARATOR) == 0) return &i;
    }
    return nullptr;
}

}  // namespace

UINT GetMenuItemID(HMENU menu, int position) {
    auto items = QueryMenu(menu);
    if (position < 0 || static_cast<std::size_t>(position) >= items.size()) return 0xFFFFFFFFu;
    return items[static_cast<std::size_t>(position)].id;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags) {
    auto items = QueryMenu(menu);
    const MenuItem* found = FindItem(items, item, flags);
    if (found == nullptr) return 0;
    int length = static_cast<int>(found->text.size());
    if (buffer == nullptr || size <= 0) return length;
    int copied = std::min(length, size - 1);
    std::copy_n(found->text.data(), copied, buffer);
    buffer[copied] = 0;
    return copied;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    auto items = QueryMenu(menu);
    const MenuItem* found = FindItem(items, item, flags);
    return found == nullptr ? 0xFFFFFFFFu : found->flags;
}

HMENU GetSystemMenu(HWND handle, BOOL revert) {
    auto found = WindowOf(handle);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const std::shared_ptr<Window>& window = found.value();
    if ((window->style & WS_SYSMENU) == 0) return 0;
    if (revert && window->systemMenu != 0) {
        DestroyMenu(window->systemMenu);
        window->systemMenu = 0;
    }
    if (window->systemMenu == 0) {
        window->systemMenu = CreatePopupMenu();
        AppendMenuW(window->systemMenu, MF_STRING, SC_MOVE, u"Move");
        AppendMenuW(window->systemMenu, MF_STRING, SC_CLOSE, u"Close");
    }
    return revert ? 0 : window->systemMenu;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    if (auto found = WindowOf(owner); !found) {
        device::SetLastErrorFrom(found);
        return FALSE;
    }
    if (GetMenuItemCount(menu) < 0) return FALSE;
    if (tracking.active) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    const Presenter& presenter = CurrentPresenter();
    MenuTracking shown;
    shown.menu = menu;
    shown.owner = owner;
    shown.flags = flags;
    shown.anchor = POINT{x, y};
    shown.items = QueryMenu(menu);
    int itemWidth = 0;
    int itemHeight = 0;
    presenter.MenuItemSize(&itemWidth, &itemHeight);
    // The arithmetic is done wide: a position is whatever the caller passes, and the menu's
    // place must never overflow on its way onto the screen.
    const long long width = itemWidth;
    const long long height =
        static_cast<long long>(itemHeight) * static_cast<long long>(shown.items.size());
    long long left = x;
    if (flags & TPM_CENTERALIGN) {
        left = x - width / 2;
    } else if (flags & TPM_RIGHTALIGN) {
        left = x - width;
    }
    long long top = y;
    if (flags & TPM_VCENTERALIGN) {
        top = y - height / 2;
    } else if (flags & TPM_BOTTOMALIGN) {
        top = y - height;
    }
    // The menu stays on the screen: it is moved in, never cut.
    const long long screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const long long screenHeight = GetSystemMetrics(SM_CYSCREEN);
    left = std::max(0LL, std::min(left, screenWidth - width));
    top = std::max(0LL, std::min(top, screenHeight - height));
    shown.rect = RECT{static_cast<LONG>(left), static_cast<LONG>(top),
                      static_cast<LONG>(left + width), static_cast<LONG>(top + height)};
    device::Trace("user", "menu 0x%x tracked at %d,%d with %zu items", menu, x, y,
                  shown.items.size());

    tracking = Tracking{true, false, 0};
    // The tray presenter may show the menu itself (a notification area that draws the
    // program's menus), or let the window presenter show it.
    const Presenter* shower = &presenter;
    UINT answer = kMenuPassOn;
    if (const Presenter& tray = TrayPresenter(); &tray != &presenter) {
        answer = tray.TrackMenu(shown);
        if (answer != kMenuPassOn) shower = &tray;
    }
    if (answer == kMenuPassOn) answer = presenter.TrackMenu(shown);
    if (!tracking.decided && answer != kMenuPending) EndMenuTracking(answer);
    // A presenter that shows the menu and returns at once hands the choice in later, through
    // the input entry points, while this loop keeps the thread's messages flowing.
    MSG msg;
    while (!tracking.decided) {
        if (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                EndMenuTracking(0);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            continue;
        }
        // The look for messages works off the input that is there already, which may have
        // been the choice: a wait now would wait for input beyond it.
        if (!tracking.decided) WaitForInput(-1);
    }
    UINT choice = tracking.choice;
    tracking = Tracking{};
    shower->MenuEnded(menu);
    if (choice != 0 && shown.items.end() == std::find_if(shown.items.begin(), shown.items.end(),
                                                         [choice](const MenuItem& i) {
                                                             return i.id == choice &&
                                                                    (i.flags & MF_SEPARATOR) == 0;
                                                         })) {
        device::Trace("user", "menu choice %u is not an item of menu 0x%x", choice, menu);
        choice = 0;
    }
    device::Trace("user", "menu 0x%x ended with %u", menu, choice);
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
    if (choice != 0) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(choice), 0), 0);
    return TRUE;
}
