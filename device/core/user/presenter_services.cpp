// The window manager core's services to the presenter modules, and the two places a module
// presenter installs into.
#include "presenter_services.h"

#include "presenter_modules.h"
#include "support/trace.h"
#include "win_user.h"

namespace device::user {
namespace {

// The first module presenter of each place keeps it for the run; it may step aside and come
// back (the tray presenter, as the watcher comes and goes), another may not take its place.
// Window-owning thread only.
const Presenter* windowPlace = nullptr;
const Presenter* trayPlace = nullptr;

bool Claim(const Presenter*& place, const Presenter* presenter, const char* what) {
    if (place != nullptr && place != presenter) {
        device::Trace("user", "presenter %s refused as the %s presenter: %s is installed",
                      presenter->name, what, place->name);
        return false;
    }
    place = presenter;
    return true;
}

bool InstallWindowPresenter(const Presenter* presenter) {
    if (presenter == nullptr || !Claim(windowPlace, presenter, "window")) return false;
    SetPresenter(presenter);
    return true;
}

bool InstallTrayPresenterOnce(const Presenter* presenter) {
    if (presenter != nullptr && !Claim(trayPlace, presenter, "tray")) return false;
    SetTrayPresenter(presenter);
    return true;
}

const Presenter kNullPresenter{};

const PresenterServices kServices = {
    .InstallPresenter = InstallWindowPresenter,
    .InstallTrayPresenter = InstallTrayPresenterOnce,
    .CurrentPresenter = CurrentPresenter,
    .TrayPresenter = TrayPresenter,
    .NullPresenter = &kNullPresenter,
    .QueryWindow = QueryWindow,
    .ChildWindows = ChildWindows,
    .TopLevelWindows = TopLevelWindows,
    .FindWindowObject = FindWindowObject,
    .QueryMenu = QueryMenu,
    .QueryIcon = QueryIcon,
    .QueryIconSizes = QueryIconSizes,
    .QueryTrayIcons = QueryTrayIcons,
    .GetFocus = ::GetFocus,
    .GetForegroundWindow = ::GetForegroundWindow,
    .IsWindow = ::IsWindow,
    .IsWindowVisible = ::IsWindowVisible,
    .GetKeyState = ::GetKeyState,
    .GetSystemMenu = ::GetSystemMenu,
    .SessionBusAddress = SessionBusAddress,
    .InputButtonClick = InputButtonClick,
    .InputKey = InputKey,
    .InputTrayMouse = InputTrayMouse,
    .InputCursorMoved = InputCursorMoved,
    .InputCloseRequest = InputCloseRequest,
    .InputCloseRequestAll = InputCloseRequestAll,
    .InputMinimize = InputMinimize,
    .InputSystemMenuChoice = InputSystemMenuChoice,
    .InputCaptionOk = InputCaptionOk,
    .InputActivate = InputActivate,
    .InputMenuChoice = InputMenuChoice,
    .InputMenuCancel = InputMenuCancel,
    .AddInputSource = AddInputSource,
    .RemoveInputSource = RemoveInputSource,
};

}  // namespace

const PresenterServices& CorePresenterServices() { return kServices; }

}  // namespace device::user
