// The tool's entry: start-up, then the message loop until the control window is destroyed.
#include "resource.h"
#include "shell.h"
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
    return static_cast<int>(msg.wParam);
}
