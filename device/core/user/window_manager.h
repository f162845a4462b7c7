// The window manager core's own state: the window table and what each window holds.
//
// Windows belong to the thread that created them; their fields are read and written only on
// that thread. The table itself (handle -> window) is shared and locked, so any thread may
// look a window up, post to it or ask whether it exists.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/result.h"
#include "presenter.h"
#include "win_user.h"

namespace device::user {

// Creation of a window or control; the presenter hears of it at once.
struct WindowCreation {
    HWND parent = 0;
    HWND owner = 0;
    WindowKind kind = WindowKind::Other;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{};
    std::u16string text;
    WNDPROC proc = nullptr;
    std::optional<FontName> font;  // a dialog's template font (DS_SETFONT)
};

// A window holds what it was created with, and what it gained since.
struct Window : WindowCreation {
    HWND handle = 0;
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    bool destroying = false;
    std::thread::id thread;
    std::vector<HWND> children;  // in creation order, which is the tab order

    // Dialogs.
    DLGPROC dialogProc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND savedFocus = 0;
    HINSTANCE instance = 0;

    HICON bigIcon = 0;
    HICON smallIcon = 0;
    HICON staticIcon = 0;  // a static icon control's picture
    HMENU systemMenu = 0;
};
std::shared_ptr<Window> CreateWindowObject(const WindowCreation& creation);

std::shared_ptr<Window> FindWindowObject(HWND window);
// The window behind a handle a program passed; ERROR_INVALID_WINDOW_HANDLE if there is none.
Result<std::shared_ptr<Window>> WindowOf(HWND window);
void RemoveWindowObject(HWND window);
// Top-level windows of the calling process, in creation order.
std::vector<HWND> TopLevelWindows();

// The thread whose message loop polls the presenter's input (the first to create a window).
bool IsInputThread();

// Window procedures of the built-in classes.
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog that contains a window (the window itself if it is a dialog), or 0.
HWND DialogOf(HWND window);

// Posts a message with a character for TranslateMessage (key-downs from input).
Result<void> PostKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            char16_t character);

// Waits until the calling thread's queue or one of its input sources has something, or the
// time-out (milliseconds, -1 for none) passes, and runs the input callbacks that are ready.
void WaitForInput(int timeoutMs);

// Menu tracking state for the input entry points.
void EndMenuTracking(UINT choice);

}  // namespace device::user
