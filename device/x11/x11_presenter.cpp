// The presenter table of the X11 presenter, and its installation.
#include "x11_presenter.h"

#include "connection.h"
#include "dialog_windows.h"
#include "fonts.h"
#include "input_events.h"
#include "popup_menu.h"
#include "presenter.h"
#include "tray_icons.h"
#include "win_user.h"

namespace device::x11 {
namespace {

UINT TrackMenu(const device::user::MenuTracking& tracking) {
    if (Conn().lost || !OpenTrackedMenu(tracking)) return 0;
    return device::user::kMenuPending;
}

void MenuEnded(HMENU) { CloseTrackedMenu(); }

bool SystemMetric(int index, int* value) {
    Connection& c = Conn();
    switch (index) {
        case SM_CXSCREEN:
            *value = DisplayWidth(c.display, c.screen);
            return true;
        case SM_CYSCREEN:
            *value = DisplayHeight(c.display, c.screen);
            return true;
        default:
            return false;
    }
}

bool DialogBaseUnits(const std::u16string& face, int pointSize, int* x, int* y) {
    XftFont* font = DialogFont(face, pointSize);
    if (font == nullptr) return false;
    BaseUnits(font, x, y);
    return true;
}

// A lost connection is no longer polled: its socket would stay readable at end of file.
int InputFd() { return Conn().lost ? -1 : ConnectionNumber(Conn().display); }

void OnWake(void*) { ProcessInput(); }

device::user::Presenter MakePresenter() {
    device::user::Presenter p;
    p.name = "x11";
    p.WindowCreated = OnWindowCreated;
    p.WindowDestroyed = OnWindowDestroyed;
    p.WindowShown = OnWindowShown;
    p.WindowMoved = OnWindowMoved;
    p.WindowEnabled = OnWindowEnabled;
    p.TextChanged = OnTextChanged;
    p.FocusChanged = OnFocusChanged;
    p.Activated = OnActivated;
    p.IconSet = OnIconSet;
    p.TrayIconAdded = OnTrayIconAdded;
    p.TrayIconModified = OnTrayIconModified;
    p.TrayIconDeleted = OnTrayIconDeleted;
    p.TrackMenu = TrackMenu;
    p.MenuEnded = MenuEnded;
    p.MenuItemSize = MenuItemMetrics;
    p.InputFd = InputFd;
    p.ProcessInput = ProcessInput;
    p.SystemMetric = SystemMetric;
    p.DialogBaseUnits = DialogBaseUnits;
    return p;
}

}  // namespace

bool InstallX11Presenter() {
    static const device::user::Presenter presenter = MakePresenter();
    static bool installed = false;
    if (installed) return true;
    if (!OpenConnection()) return false;
    device::user::AddInputSource(Conn().wakeRead, OnWake, nullptr);
    device::user::SetPresenter(&presenter);
    installed = true;
    return true;
}

}  // namespace device::x11

// The module's entry, found by name when a program loads the presenter.
extern "C" bool DeviceInstallX11Presenter() { return device::x11::InstallX11Presenter(); }
