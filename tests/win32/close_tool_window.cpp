// Ends OrvLmServiceTool the way its window does under Win32: a close request (WM_CLOSE) to the
// tool's control window, found by its caption. With --find it only looks for the window.
// Status 0 once the request is sent (or the window found), 2 without the window.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t* argv[]) {
    HWND window = FindWindowW(nullptr, L"Orvane LM Service Tool");
    if (window == nullptr) return 2;
    if (argc > 1 && std::wcscmp(argv[1], L"--find") == 0) return 0;
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
