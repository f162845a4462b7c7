// The tool's entry: start-up, then the message loop until the control window is destroyed.
#include "resource.h"
#include "shell.h"
#include "tool_ending.h"
#include "watch_thread.h"
#include "winmain_entry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    if (!InitInstance(instance, showCommand)) return 0;
    HACCEL accelerators = LoadAcceleratorsW(ModuleHandle, MAKEINTRESOURCEW(IDC_ORVLMSERVICETOOL));
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0)) {
        // The accelerators' commands go to the dialog the keystroke was aimed at, not to the
        // button inside it that has the focus, which would ignore them.
        HWND commandTarget = IsWindow(msg.hwnd) ? GetAncestor(msg.hwnd, GA_ROOT) : msg.hwnd;
        if (!TranslateAcceleratorW(commandTarget, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (!IsDialogMessageW(msg.hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The process ends when WinMain returns: first the watcher stops between two actions,
    // so that a command it has taken (the file reads "standby") is carried out and one it has
    // not taken stays whole in the file. That takes at most the action's own time-out.
    if (ToolEndingEvent != 0) SetEvent(ToolEndingEvent);
    if (WatcherThread != 0 && ToolEndingEvent != 0) WaitForSingleObject(WatcherThread, INFINITE);
    // A tool whose watch was lost ends with a status its supervisor takes for a failure.
    if (WatchLostStatus != 0) {
        return (WatchLostStatus & 0xFF) != 0 ? static_cast<int>(WatchLostStatus) : 1;
    }
    return static_cast<int>(msg.wParam);
}
