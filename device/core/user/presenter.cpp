// The installed presenter, and the null presenter used when none is installed.
#include "presenter.h"

#include <atomic>

namespace device::user {

namespace null_presenter {

void WindowCreated(const WindowState&) {}
void WindowDestroyed(HWND) {}
void WindowShown(HWND, bool) {}
void WindowMoved(HWND, const RECT&) {}
void WindowEnabled(HWND, bool) {}
void TextChanged(HWND, const std::u16string&) {}
void FocusChanged(HWND, HWND) {}
void Activated(HWND) {}
void IconSet(HWND, int, const IconImage*, const std::vector<IconImage>&) {}
bool TrayIconAdded(const TrayIconState&) { return true; }
bool TrayIconModified(const TrayIconState&) { return true; }
void TrayIconDeleted(HWND, UINT) {}
UINT TrackMenu(const MenuTracking&) { return 0; }
void MenuEnded(HMENU) {}
void MenuItemSize(int* width, int* height) {
    *width = 120;
    *height = 20;
}
int InputFd() { return -1; }
void ProcessInput() {}
bool SystemMetric(int, int*) { return false; }
bool DialogBaseUnits(const std::u16string&, int, int*, int*) { return false; }

}  // namespace null_presenter

namespace {

const Presenter kNullPresenter{};
std::atomic<const Presenter*> installed{&kNullPresenter};
std::atomic<const Presenter*> trayPresenter{nullptr};

}  // namespace

void SetPresenter(const Presenter* presenter) {
    installed.store(presenter != nullptr ? presenter : &kNullPresenter);
}

const Presenter& CurrentPresenter() { return *installed.load(); }

void SetTrayPresenter(const Presenter* presenter) { trayPresenter.store(presenter); }

const Presenter& TrayPresenter() {
    const Presenter* tray = trayPresenter.load();
    return tray != nullptr ? *tray : CurrentPresenter();
}

}  // namespace device::user
