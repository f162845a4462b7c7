// The presenter modules' table (kernel/layer_module.h) and the window manager core as a
// presenter module reaches it: the services the core hands in with the table, which are the
// module's only way into the program's core (nothing of it is exported to the module).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/layer_module.h"
#include "user/presenter.h"
#include "user/window_manager.h"
#include "win_types.h"

namespace device::user {

struct PresenterServices {
    // Installs the module's presenter as the window presenter, or as the tray presenter
    // (nullptr: the tray presenter gives the icons back to the window presenter). A place
    // is the first module presenter's for the run: false, with a trace line, for another.
    bool (*InstallPresenter)(const Presenter* presenter);
    bool (*InstallTrayPresenter)(const Presenter* presenter);
    const Presenter& (*CurrentPresenter)();
    const Presenter& (*TrayPresenter)();
    // The null presenter's table: what a presenter starts from and leaves in place for the
    // entries it does not provide.
    const Presenter* NullPresenter;

    // The read-only queries (user/presenter.h, user/window_manager.h).
    bool (*QueryWindow)(HWND window, WindowState* state);
    std::vector<HWND> (*ChildWindows)(HWND window);
    std::vector<HWND> (*TopLevelWindows)();
    std::shared_ptr<Window> (*FindWindowObject)(HWND window);
    std::vector<MenuItem> (*QueryMenu)(HMENU menu);
    bool (*QueryIcon)(HICON icon, IconImage* image);
    bool (*QueryIconSizes)(HICON icon, std::vector<IconImage>* sizes);
    std::vector<TrayIconState> (*QueryTrayIcons)();
    HWND (*GetFocus)();
    HWND (*GetForegroundWindow)();
    BOOL (*IsWindow)(HWND window);
    BOOL (*IsWindowVisible)(HWND window);
    SHORT (*GetKeyState)(int virtualKey);
    HMENU (*GetSystemMenu)(HWND window, BOOL revert);
    std::string (*SessionBusAddress)();

    // The input entry points (user/presenter.h).
    void (*InputButtonClick)(HWND button);
    void (*InputKey)(UINT virtualKey, bool down, char16_t character);
    void (*InputTrayMouse)(HWND window, UINT id, UINT mouseMessage);
    void (*InputCursorMoved)(POINT point);
    void (*InputCloseRequest)(HWND window);
    void (*InputCloseRequestAll)();
    void (*InputMinimize)(HWND window);
    void (*InputSystemMenuChoice)(HWND window, UINT id);
    void (*InputCaptionOk)(HWND window);
    void (*InputActivate)(HWND window);
    void (*InputMenuChoice)(UINT id);
    void (*InputMenuCancel)();
    void (*AddInputSource)(int fd, void (*ready)(void* context), void* context);
    void (*RemoveInputSource)(int fd);
};

// A presenter module's functions, each on the thread user/presenter_modules.h names.
struct PresenterModuleTable {
    static constexpr LayerModuleKind kKind = LayerModuleKind::Presenter;
    using Services = PresenterServices;

    LayerModuleHead head;
    const PresenterServices* layer;  // handed in before Connect
    bool (*Connect)();
    bool (*Install)();
    void (*Cancel)();  // may be null
    void (*Disconnect)();
};

// In a presenter: the services its module was handed (defined by each presenter's entry).
const PresenterServices& Core();

// In the core: the services it hands to every presenter module.
const PresenterServices& CorePresenterServices();

}  // namespace device::user
