// Windows, dialogs, messages, menus, accelerators, resources and system metrics.
#pragma once

#include "win_error.h"
#include "win_types.h"

// Error codes of windows, menus, icons and resources.
#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401u
#endif
#ifndef ERROR_INVALID_CURSOR_HANDLE
#define ERROR_INVALID_CURSOR_HANDLE 1402u
#endif
#ifndef ERROR_INVALID_ACCEL_HANDLE
#define ERROR_INVALID_ACCEL_HANDLE 1403u
#endif
#ifndef ERROR_RESOURCE_LANG_NOT_FOUND
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815u
#endif

// Messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETFONT 0x0030u
#define WM_CONTEXTMENU 0x007Bu
#define WM_SETICON 0x0080u
#define WM_NCDESTROY 0x0082u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define BM_CLICK 0x00F5u
#define BN_CLICKED 0u
// This is WM_USER itself, 0x0400, so a private message numbered from WM_USER and sent to a dialog
// would be taken for this query.
#define DM_GETDEFID (WM_USER + 0)
// Stands in the high word of the DM_GETDEFID answer, with the button's identifier in the low word:
// IDOK as default gives 0x534B0001. An answer of 0 means there is no default button.
#define DC_HASDEFID 0x534Bu

// System commands (WM_SYSCOMMAND wParam; the low four bits are the system's own).
#define SC_SIZE 0xF000u
// Mask wParam with 0xFFF0 before comparing: 0xF012 & 0xFFF0 is 0xF010, still a move.
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_CLOSE 0xF060u
#define SC_RESTORE 0xF120u

// ShowWindow commands; SW_RESTORE has the device's value.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_SHOWDEFAULT 10
#define SW_RESTORE 13

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
// Two bits, one of them WS_BORDER, so a plain non-zero test also accepts a window that has only a
// border. Compare (style & WS_CAPTION) with WS_CAPTION.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// The same bit as WS_POPUP. It has this meaning only in the extended style, so the two style words
// must not be mixed.
#define WS_EX_CAPTIONOKBTN 0x80000000u

// Dialog styles.
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_FIXEDSYS 0x0008u
#define DS_CENTER 0x0800u

// Button and static control styles.
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_TYPEMASK 0xFu
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_RIGHT 0x2u
#define SS_ICON 0x3u
// The kinds under this mask are numbers, not flags: SS_ICON (3) contains the bits of SS_CENTER and
// SS_RIGHT. Mask first, then compare: 0x83 & 0x1F is 3, an icon with SS_NOPREFIX.
#define SS_TYPEMASK 0x1Fu
#define SS_NOPREFIX 0x80u

// Dialog codes (WM_GETDLGCODE).
#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

#define IDOK 1
#define IDCANCEL 2

// Icons: WM_SETICON kinds and LoadImageW.
#define ICON_SMALL 0
#define ICON_BIG 1
#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYCAPTION 4
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// Menus.
#define MF_STRING 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
// Zero, like MF_STRING, so it cannot be tested with &; an item is meant by command when
// MF_BYPOSITION is absent.
#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u

#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
// Changes what TrackPopupMenuEx returns: the chosen item's identifier instead of success. As 0
// then means that nothing was chosen, no item should have the identifier 0.
#define TPM_RETURNCMD 0x0100u

// Accelerators.
#define FVIRTKEY 0x01u
#define FNOINVERT 0x02u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u

// Virtual keys.
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u

// Resource types.
#define RT_CURSOR MAKEINTRESOURCEW(1)
// The type is a small integer dressed as a pointer. Code that receives one must ask IS_INTRESOURCE
// before reading it as text, since address 2 holds no string.
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define GA_PARENT 1u
#define GA_ROOT 2u
#define GA_ROOTOWNER 3u

// Each half is cut to 16 bits before it is joined, so a negative low part cannot spill into the
// high one: MAKEWPARAM(-1, 2) is 0x0002FFFF.
#define MAKEWPARAM(l, h)                                              \
    (static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(l))) | \
                         (static_cast<DWORD>(static_cast<WORD>(h)) << 16)))
// Where LPARAM has 64 bits the result is not sign-extended: MAKELPARAM(0, -1) is 0xFFFF0000, a
// positive number. To get a signed coordinate back, cast LOWORD or HIWORD to SHORT.
#define MAKELPARAM(l, h) static_cast<LPARAM>(MAKEWPARAM(l, h))

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
    HWND hwnd;
    UINT message;
    // wParam and lParam are pointer-sized so that they can carry addresses, while the window
    // handle stays at 32 bits. In a 64-bit build the record is therefore larger than the 28 bytes
    // of a 32-bit one.
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct ACCEL {
    // Combines the accelerator flags: 0x09 is FVIRTKEY with FCONTROL, a virtual key pressed with
    // Ctrl. Without FVIRTKEY, key holds a character code.
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

// The in-memory dialog template headers. Both are followed by variable-length parts (menu,
// class, title, font, then the items, each aligned on a DWORD), so they are byte-packed.
#pragma pack(push, 2)
struct DLGTEMPLATE {
    // Packing to 2 makes the header 18 bytes; natural alignment would round it up to 20, and a
    // reader stepping by sizeof would miss the first 2 bytes of the menu part.
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    // Position and size are in dialog units, which depend on the dialog's font, not in pixels.
    short x;
    short y;
    short cx;
    short cy;
};
struct DLGITEMTEMPLATE {
    // Also 18 bytes. Items vary in length, so they cannot be indexed as an array: round the end of
    // one up to find the next, for example from offset 46 to (46 + 3) & ~3 = 48.
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// Message queue.
BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Does not wait: FALSE means that no message matched. Unlike GetMessageW, it reports WM_QUIT with
// TRUE, so the caller must check for that message itself.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Returns before the message is handled, so anything lParam points to must outlive the caller's
// frame; SendMessageW returns only after handling.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// TRUE means the message has been dealt with and must not go on to TranslateMessage or
// DispatchMessageW.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// The top bit tells that the key is down, which makes the SHORT negative: test for < 0.
SHORT GetKeyState(int virtualKey);

// Windows.
BOOL IsWindow(HWND window);
BOOL DestroyWindow(HWND window);
// The result is whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND GetParent(HWND window);
HWND GetAncestor(HWND window, UINT flags);
HWND GetWindow(HWND window, UINT command);
BOOL IsChild(HWND parent, HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// The size counts characters with the terminating null, not bytes: with size 4, "Setup" is cut to
// "Set".
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
LONG GetWindowLongW(HWND window, int index);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GW_OWNER 4u

// Dialogs.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
// Ends a dialog run by DialogBoxIndirectParamW, which then returns this result. One made by
// CreateDialogIndirectParamW is closed with DestroyWindow instead.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Menus.
HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);
// With MF_POPUP, id carries the submenu's handle, and destroying this menu destroys the submenu
// too.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
HMENU GetSystemMenu(HWND window, BOOL revert);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);

// Accelerators.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Call it before TranslateMessage and DispatchMessageW, and skip both when it returns non-zero, or
// the key is handled twice.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg);

// Resources of a module (the program's own resources are embedded in it).
HMODULE GetModuleHandleW(LPCWSTR moduleName);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// Takes the type before the name, the reverse of FindResourceW. Both are LPCWSTR, so swapped
// arguments still compile.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// Last step of the chain FindResourceW, LoadResource, LockResource. The pointer carries no length;
// SizeofResource gives it from the HRSRC, not from the HGLOBAL.
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

// Cursor, system metrics, common controls.
BOOL GetCursorPos(POINT* point);
int GetSystemMetrics(int index);
void InitCommonControls();
