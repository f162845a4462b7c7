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

// The tool carries its own copy of the C++ runtime while the presenter modules load the shared
// one, so two runtimes meet at this table. What crosses it is safe between them because:
//   - std::string, std::vector and std::shared_ptr are inline code of the one compiler's
//     headers that every side of a build includes: both copies lay them out alike;
//   - their memory comes from ::operator new and goes back through ::operator delete, which in
//     both copies are malloc and free of the one C library (neither side replaces them);
//   - a shared_ptr's count is changed by that inline code with the C library's
//     single-thread flag, and its control block's functions are those of the side that made it;
//   - the program exports no symbol (scripts/check-boundary.sh), so the shared runtime of a
//     module never binds to parts of the program's copy;
//   - no exception crosses the table, and neither side hands the other a locale, a stream or
//     a handler of its runtime.
// The old string layout is not safe: its empty strings share one static record per runtime,
// and the other copy would try to free it.
static_assert(_GLIBCXX_USE_CXX11_ABI == 1,
              "the presenter table needs the C++ runtime's string layout without shared records");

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
