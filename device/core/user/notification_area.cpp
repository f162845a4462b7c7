#include "notification_area.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace device::user {
namespace {

std::mutex areaMutex;
std::vector<TrayIconState>& Icons() {
    static std::vector<TrayIconState> icons;
    return icons;
}

std::vector<TrayIconState>::iterator Find(HWND window, UINT id) {
    return std::find_if(Icons().begin(), Icons().end(), [&](const TrayIconState& icon) {
        return icon.window == window && icon.id == id;
    });
}

}  // namespace

bool NotificationAreaAdd(const TrayIconState& icon) {
    {
        std::lock_guard lock(areaMutex);
        if (Find(icon.window, icon.id) != Icons().end()) return false;
        Icons().push_back(icon);
    }
    if (!TrayPresenter().TrayIconAdded(icon)) {
        std::lock_guard lock(areaMutex);
        Icons().erase(Find(icon.window, icon.id));
        return false;
    }
    return true;
}

bool NotificationAreaModify(const TrayIconState& icon) {
    {
        std::lock_guard lock(areaMutex);
        auto found = Find(icon.window, icon.id);
        if (found == Icons().end()) return false;
        *found = icon;
    }
    return TrayPresenter().TrayIconModified(icon);
}

bool NotificationAreaDelete(HWND window, UINT id) {
    {
        std::lock_guard lock(areaMutex);
        auto found = Find(window, id);
        if (found == Icons().end()) return false;
        Icons().erase(found);
    }
    TrayPresenter().TrayIconDeleted(window, id);
    return true;
}

bool NotificationAreaFind(HWND window, UINT id, TrayIconState* icon) {
    std::lock_guard lock(areaMutex);
    auto found = Find(window, id);
    if (found == Icons().end()) return false;
    if (icon != nullptr) *icon = *found;
    return true;
}

std::vector<TrayIconState> QueryTrayIcons() {
    std::lock_guard lock(areaMutex);
    return Icons();
}

}  // namespace device::user
