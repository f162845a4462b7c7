// The tray shell: start-up, the control window, the tray menu and the About box.
#pragma once

#include "windows.h"

// Commands of the tray menu; 40002 (IDM_ABOUT) opens the About box.
#define IDM_TRAY_SHOW 32769
#define IDM_TRAY_HIDE 32770
#define IDM_TRAY_EXIT 32771
// The tray icon's call-back message.
#define WM_TRAYNOTIFY WM_APP

// Shell state, written by the main thread during start-up.
extern HINSTANCE ModuleHandle;
extern NOTIFYICONDATAW TrayIconRecord;
// The watched command directory, the watcher thread's start parameter.
extern WCHAR WatchDirectoryBuffer[256];
// The watcher thread, waited for at the end; 0 when it could not be started.
extern HANDLE WatcherThread;

BOOL InitInstance(HINSTANCE instance, int showCommand);
INT_PTR CALLBACK ControlDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ShowTrayMenu(HWND window);
void OpenAboutBox(HWND owner);
