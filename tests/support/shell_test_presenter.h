// A presenter for headless tests of the tray shell: it records what a person would see
// (windows shown, tray icons, tracked menus) and plays a script of input steps from inside
// the message loop, one step each time the loop polls its input.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "user/presenter.h"
#include "windows.h"

namespace orv_test {

struct Recorder {
    std::vector<std::string> events;  // "add", "modify", "delete", "quit", ...
    std::vector<device::user::TrayIconState> trayAdded;
    std::vector<device::user::MenuTracking> menus;
    std::vector<HWND> dialogsShown;
    // What the next tracked menu answers: an item id, or 0 to cancel.
    UINT menuAnswer = 0;
    // Called when a top-level dialog is shown (e.g. to close an About box).
    std::function<void(HWND)> onDialogShown;
    HWND foregroundAtMenu = 0;
    // Input steps played by ProcessInput, one per poll of the loop.
    std::deque<std::function<void()>> script;
    int scriptFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

inline Recorder& Record() {
    static Recorder recorder;
    return recorder;
}

inline void KeepScriptReadable() {
    std::uint64_t one = 1;
    (void)!write(Record().scriptFd, &one, sizeof one);
}

inline const device::user::Presenter& RecordingPresenter() {
    static const device::user::Presenter presenter = [] {
        device::user::Presenter p;
        p.name = "test";
        p.WindowShown = [](HWND window, bool visible) {
            device::user::WindowState state;
            if (!visible || !device::user::QueryWindow(window, &state)) return;
            if (state.kind != device::user::WindowKind::Dialog || state.parent != 0) return;
            Record().dialogsShown.push_back(window);
            if (Record().onDialogShown) Record().onDialogShown(window);
        };
        p.TrayIconAdded = [](const device::user::TrayIconState& icon) {
            Record().events.push_back("add");
            Record().trayAdded.push_back(icon);
            return true;
        };
        p.TrayIconModified = [](const device::user::TrayIconState&) {
            Record().events.push_back("modify");
            return true;
        };
        p.TrayIconDeleted = [](HWND, UINT) {
            Record().events.push_back("delete");
            // The quit message must not be posted before the icon is gone.
            MSG quit;
            if (PeekMessageW(&quit, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
                Record().events.push_back("quit posted before the delete");
            }
        };
        p.TrackMenu = [](const device::user::MenuTracking& tracking) -> UINT {
            Record().menus.push_back(tracking);
            Record().foregroundAtMenu = GetForegroundWindow();
            return Record().menuAnswer;
        };
        p.InputFd = [] { return Record().script.empty() ? -1 : Record().scriptFd; };
        p.ProcessInput = [] {
            std::uint64_t count = 0;
            (void)!read(Record().scriptFd, &count, sizeof count);
            if (Record().script.empty()) return;
            auto step = std::move(Record().script.front());
            Record().script.pop_front();
            step();
            if (!Record().script.empty()) KeepScriptReadable();
        };
        return p;
    }();
    return presenter;
}

// Installs the recording presenter with a clean record.
inline void InstallRecordingPresenter() {
    Recorder& r = Record();
    r.events.clear();
    r.trayAdded.clear();
    r.menus.clear();
    r.dialogsShown.clear();
    r.menuAnswer = 0;
    r.onDialogShown = nullptr;
    r.foregroundAtMenu = 0;
    r.script.clear();
    device::user::SetPresenter(&RecordingPresenter());
}

// Plays the steps from inside the next message loop.
inline void Script(std::vector<std::function<void()>> steps) {
    for (auto& step : steps) Record().script.push_back(std::move(step));
    KeepScriptReadable();
}

// Processes what is queued now, without waiting; returns false if the quit message came.
inline bool PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            Record().events.push_back("quit");
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace orv_test
