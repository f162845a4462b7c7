// The presenter table of the X11 presenter, and its installation.
#include "x11_presenter.h"

#include <utility>
#include <vector>

#include "connection.h"
#include "dialog_windows.h"
#include "fonts.h"
#include "input_events.h"
#include "popup_menu.h"
#include "support/trace.h"
#include "tray_icons.h"
#include "user/presenter.h"
#include "user/presenter_services.h"
#include "user/window_manager.h"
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
    device::user::Presenter p = *device::user::Core().NullPresenter;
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

// The dialog units the core lays a dialog out with while no presenter names them
// (user/dialogs.cpp).
constexpr int kCoreBaseUnitX = 6;
constexpr int kCoreBaseUnitY = 13;

struct Scale {
    int x = kCoreBaseUnitX;
    int y = kCoreBaseUnitY;
};

RECT Scaled(const RECT& rect, const Scale& scale) {
    return RECT{rect.left * scale.x / kCoreBaseUnitX, rect.top * scale.y / kCoreBaseUnitY,
                rect.right * scale.x / kCoreBaseUnitX, rect.bottom * scale.y / kCoreBaseUnitY};
}

// A window the program made before the presenter came, shown as if it were new: its
// children after it, its icons with it. A dialog was laid out in the core's own dialog units;
// it is shown in those of its font on this display, as a dialog made now would be (the
// program never reads a dialog's geometry back).
void ShowExisting(HWND window, Scale scale) {
    device::user::WindowState state;
    if (!device::user::Core().QueryWindow(window, &state)) return;
    if (state.parent == 0 && state.font) {
        Scale own;
        if (DialogBaseUnits(state.font->face, state.font->pointSize, &own.x, &own.y) && own.x > 0 &&
            own.y > 0) {
            device::Trace("x11",
                          "window 0x%x made before the display came, laid out in dialog units "
                          "%dx%d; its font's here are %dx%d",
                          window, kCoreBaseUnitX, kCoreBaseUnitY, own.x, own.y);
            scale = own;
        }
    }
    state.rect = Scaled(state.rect, scale);
    OnWindowCreated(state);
    if (auto object = device::user::Core().FindWindowObject(window)) {
        const std::pair<int, HICON> icons[] = {{ICON_BIG, object->staticIcon},
                                               {ICON_BIG, object->bigIcon},
                                               {ICON_SMALL, object->smallIcon}};
        for (const auto& [which, icon] : icons) {
            if (icon == 0) continue;
            device::user::IconImage image;
            std::vector<device::user::IconImage> sizes;
            bool has = device::user::Core().QueryIcon(icon, &image) &&
                       device::user::Core().QueryIconSizes(icon, &sizes);
            OnIconSet(window, which, has ? &image : nullptr, sizes);
        }
    }
    for (HWND child : device::user::Core().ChildWindows(window)) ShowExisting(child, scale);
}

}  // namespace

bool ConnectX11Presenter() { return OpenConnection(); }

void DisconnectX11Presenter() { CloseConnection(); }

bool InstallX11Presenter() {
    static const device::user::Presenter presenter = MakePresenter();
    static bool installed = false;
    if (installed) return true;
    if (Conn().display == nullptr) return false;
    Conn().presenting.store(true);
    if (!device::user::Core().InstallPresenter(&presenter)) return false;
    device::user::Core().AddInputSource(Conn().wakeRead, OnWake, nullptr);
    installed = true;
    for (HWND window : device::user::Core().TopLevelWindows()) ShowExisting(window, Scale{});
    if (&device::user::Core().TrayPresenter() == &presenter) {
        for (const auto& icon : device::user::Core().QueryTrayIcons()) OnTrayIconAdded(icon);
    }
    if (HWND focus = device::user::Core().GetFocus(); focus != 0) OnFocusChanged(0, focus);
    Flush();
    return true;
}

}  // namespace device::x11

// The module's table, the one entry a program that loads the presenter finds
// (user/presenter_modules.h).
namespace {

device::user::PresenterModuleTable table = {
    .head = {device::kLayerModuleAbi, sizeof(device::user::PresenterModuleTable),
             device::user::PresenterModuleTable::kKind},
    .layer = nullptr,
    .Connect = device::x11::ConnectX11Presenter,
    .Install = device::x11::InstallX11Presenter,
    .Cancel = nullptr,
    .Disconnect = device::x11::DisconnectX11Presenter,
};

}  // namespace

const device::user::PresenterServices& device::user::Core() { return *table.layer; }

extern "C" __attribute__((visibility("default"))) device::LayerModuleHead*
DeviceLayerModule() noexcept {
    return &table.head;
}
