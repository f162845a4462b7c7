// Start-up of the tray shell: the control window, the tray icon and the watcher thread.
#include <cstring>

#include "resource.h"
#include "shell.h"
#include "watch_thread.h"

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

    DWORD threadId;
    CreateThread(nullptr, 0, WatchThreadProc, WatchDirectoryBuffer, 0, &threadId);
    return TRUE;
}
