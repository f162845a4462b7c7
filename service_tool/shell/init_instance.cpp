// Start-up of the tray shell: the control window, the tray icon and the watcher thread.
#include <cstring>

#include "resource.h"
#include "shell.h"
#include "tool_ending.h"
#include "watch_thread.h"

namespace {

HWND controlWindow = 0;

// The watcher as the tool runs it: once it has lost its watch it would take nothing more, so
// the control window is closed and the tool ends, for its supervisor to start it anew.
DWORD WINAPI ShellWatchThreadProc(LPVOID parameter) {
    DWORD exitCode = WatchThreadProc(parameter);
    if (WatchLostStatus != 0) PostMessageW(controlWindow, WM_CLOSE, 0, 0);
    return exitCode;
}

}  // namespace

BOOL InitInstance(HINSTANCE instance, int) {
    InitCommonControls();
    ModuleHandle = instance;

    HRSRC found = FindResourceW(ModuleHandle, MAKEINTRESOURCEW(IDD_CONTROL), RT_DIALOG);
    HGLOBAL loaded = LoadResource(ModuleHandle, found);
    auto dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(loaded));
    HWND window = 0;
    if (dialogTemplate != nullptr) {
        window = CreateDialogIndirectParamW(ModuleHandle, dialogTemplate, 0, ControlDlgProc, 0);
    }
    if (window == 0) return FALSE;

    std::memset(&TrayIconRecord, 0, sizeof TrayIconRecord);
    TrayIconRecord.cbSize = 152;
    TrayIconRecord.uID = 1;
    TrayIconRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconRecord.hIcon = static_cast<HICON>(
        LoadImageW(ModuleHandle, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    TrayIconRecord.hWnd = window;
    TrayIconRecord.uCallbackMessage = WM_TRAYNOTIFY;
    static const WCHAR tip[] = TEXT("Orvane LM Tool");
    std::memcpy(TrayIconRecord.szTip, tip, sizeof tip);
    Shell_NotifyIconW(NIM_ADD, &TrayIconRecord);
    // The notification area keeps its own copy of the image.
    if (TrayIconRecord.hIcon != 0 && DestroyIcon(TrayIconRecord.hIcon)) TrayIconRecord.hIcon = 0;

    // Once the tool is ending the watcher stops between two actions (tool_ending.h).
    controlWindow = window;
    ToolEndingEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId;
    WatcherThread =
        CreateThread(nullptr, 0, ShellWatchThreadProc, WatchDirectoryBuffer, 0, &threadId);
    return TRUE;
}
