// The About box: opened from the command or the system menu, closed by OK or cancel.
#include "resource.h"
#include "shell.h"

void OpenAboutBox(HWND owner) {
    HRSRC found = FindResourceW(ModuleHandle, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG);
    HGLOBAL loaded = LoadResource(ModuleHandle, found);
    auto dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(loaded));
    if (dialogTemplate == nullptr) return;
    DialogBoxIndirectParamW(ModuleHandle, dialogTemplate, owner, AboutDlgProc, 0);
}

INT_PTR CALLBACK AboutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
