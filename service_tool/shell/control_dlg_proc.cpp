// The control window's dialog procedure.
#include "resource.h"
#include "shell.h"

namespace {

void InitControlWindow(HWND window) {
    HMENU systemMenu = GetSystemMenu(window, FALSE);
    if (systemMenu != 0) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUT, TEXT("About"));
    }
    HICON icon = static_cast<HICON>(LoadImageW(ModuleHandle, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    // A handle as a message parameter, whether the platform's handles are numbers or pointers.
    SendMessageW(window, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageW(window, WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

}  // namespace

INT_PTR CALLBACK ControlDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            InitControlWindow(window);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDM_TRAY_HIDE:
                    ShowWindow(window, SW_HIDE);
                    break;
                case IDM_TRAY_SHOW:
                    ShowWindow(window, SW_RESTORE);
                    break;
                case IDCANCEL:  // the "Exit" button ends the tool as the tray menu's "Exit" does
                case IDM_TRAY_EXIT:
                    DestroyWindow(window);
                    break;
                case IDM_ABOUT:
                    OpenAboutBox(window);
                    break;
                default:
                    break;
            }
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE) {
                ShowWindow(window, SW_HIDE);
                return TRUE;
            }
            if (wParam == IDM_ABOUT) OpenAboutBox(window);
            return FALSE;
        case WM_TRAYNOTIFY:
            switch (lParam) {
                case WM_CONTEXTMENU:
                case WM_RBUTTONDOWN:
                    ShowTrayMenu(window);
                    break;
                case WM_LBUTTONDBLCLK:
                    ShowWindow(window, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(window);
            return FALSE;
        case WM_DESTROY:
            TrayIconRecord.uFlags = 0;
            Shell_NotifyIconW(NIM_DELETE, &TrayIconRecord);
            PostQuitMessage(0);
            return FALSE;
        default:
            return FALSE;
    }
}
