// The presenter: what shows the window manager core to a person.
//
// The core (queues, windows, dialogs, menus, the notification area) is complete without a
// display. A presenter is a table of functions that the core calls whenever something a person
// could see changes; it shows that state (on an X display, for instance) and feeds what the
// person does back through the input entry points below. Without a presenter the null
// presenter is used: nothing is shown, pop-up menus close at once with no choice, and the only
// input is what the entry points are given directly (tests use them so).
//
// Rules for a presenter:
// - Every entry starts as the null presenter's function (null_presenter below), which does
//   what a run without a display does; a presenter sets only the entries it provides, and the
//   core calls every entry without a check.
// - Entries are called on the thread that owns the windows, never with a core lock held, so a
//   presenter may call back into the core (the read-only queries and the input entry points).
// - Entries must not call window procedures or run message loops of their own, except
//   TrackMenu, which is modal by contract.
// - Handles passed in stay valid until the matching "destroyed" or "deleted" entry returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win_types.h"

namespace device::user {

// What kind of window the core created; the presenter draws each kind its own way.
enum class WindowKind { Dialog, Button, Static, Other };

// The font a dialog template names (DS_SETFONT): its face at its point size.
struct FontName {
    std::u16string face;
    int pointSize = 0;
};

// A snapshot of one window, given when it is created. Geometry is in pixels; for a top-level
// window it is the client area on the screen, for a control it is relative to its parent's
// client area.
struct WindowState {
    HWND window = 0;
    HWND parent = 0;  // for a control: its dialog; for a top-level window: 0
    HWND owner = 0;   // for an owned top-level window (a modal dialog): its owner
    WindowKind kind = WindowKind::Other;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;  // the control id (-1 for the statics of a dialog that need none)
    RECT rect{};
    std::u16string text;
    bool visible = false;
    bool enabled = true;
    // A dialog's font as its template names it, the one DialogBaseUnits was asked about; none:
    // the presenter's own dialog font. A control is drawn with its dialog's font.
    std::optional<FontName> font;
};

// An image in 32-bit pixels, rows top to bottom, each pixel 0xAARRGGBB (not premultiplied).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// One menu item as it is shown.
struct MenuItem {
    UINT flags = 0;  // MF_STRING, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_POPUP
    UINT id = 0;
    std::u16string text;
};

// A pop-up menu to be tracked. The core has already applied the alignment flags: rect is
// where the menu goes on the screen for the presenter's item size (MenuItemSize).
struct MenuTracking {
    HMENU menu = 0;
    HWND owner = 0;
    UINT flags = 0;  // the TPM_ flags as given
    POINT anchor{};  // the x, y given to TrackPopupMenuEx
    RECT rect{};     // the placed menu
    std::vector<MenuItem> items;
};

// One notification-area icon, the area's own copy.
struct TrayIconState {
    HWND window = 0;
    UINT id = 0;
    UINT flags = 0;  // NIF_ flags of the icon's last registration
    UINT callbackMessage = 0;
    bool hasImage = false;
    IconImage image;
    // Every size of the icon group the image was loaded from, smallest first (empty when the
    // icon came from no group), so that a presenter can show the size that fits its slot.
    std::vector<IconImage> sizes;
    std::u16string tip;
};

// What TrackMenu returns when the choice will come later through the input entry points.
inline constexpr UINT kMenuPending = 0xFFFFFFFFu;
// What a tray presenter's TrackMenu returns for a menu it does not show: the window
// presenter shows it.
inline constexpr UINT kMenuPassOn = 0xFFFFFFFEu;

// The null presenter: what each entry does when no presenter provides it, the behaviour of a
// run without a display. Each is the default of its entry in Presenter.
namespace null_presenter {

void WindowCreated(const WindowState& state);
void WindowDestroyed(HWND window);
void WindowShown(HWND window, bool visible);
void WindowMoved(HWND window, const RECT& rect);
void WindowEnabled(HWND window, bool enabled);
void TextChanged(HWND window, const std::u16string& text);
void FocusChanged(HWND from, HWND to);
void Activated(HWND window);
void IconSet(HWND window, int which, const IconImage* image, const std::vector<IconImage>& sizes);
// The icon exists in the core either way, so the program's call succeeds.
bool TrayIconAdded(const TrayIconState& icon);
bool TrayIconModified(const TrayIconState& icon);
void TrayIconDeleted(HWND window, UINT id);
// The menu is cancelled at once: no choice.
UINT TrackMenu(const MenuTracking& tracking);
void MenuEnded(HMENU menu);
// 120 x 20 pixels.
void MenuItemSize(int* width, int* height);
// No descriptor to poll (-1), and nothing to read.
int InputFd();
void ProcessInput();
// False: the core's defaults stay (a 640 x 480 screen, 32 x 32 icons, 16 x 16 small icons;
// the base units of its own dialog font).
bool SystemMetric(int index, int* value);
bool DialogBaseUnits(const std::u16string& face, int pointSize, int* x, int* y);

}  // namespace null_presenter

struct Presenter {
    const char* name = "null";

    // Windows. WindowCreated comes as soon as the window exists, before its dialog procedure
    // sees WM_INITDIALOG (a dialog's controls follow it, each with its own call);
    // WindowDestroyed comes after WM_DESTROY went to the window. WindowShown comes after a
    // shown top-level window has been activated. The core moves no window after its creation
    // yet, so WindowMoved is for later use.
    void (*WindowCreated)(const WindowState& state) = null_presenter::WindowCreated;
    void (*WindowDestroyed)(HWND window) = null_presenter::WindowDestroyed;
    void (*WindowShown)(HWND window, bool visible) = null_presenter::WindowShown;
    void (*WindowMoved)(HWND window, const RECT& rect) = null_presenter::WindowMoved;
    void (*WindowEnabled)(HWND window, bool enabled) = null_presenter::WindowEnabled;
    void (*TextChanged)(HWND window, const std::u16string& text) = null_presenter::TextChanged;
    // The keyboard focus moved within this process (either handle may be 0).
    void (*FocusChanged)(HWND from, HWND to) = null_presenter::FocusChanged;
    // SetForegroundWindow: bring the window to the front and let it take the keyboard.
    void (*Activated)(HWND window) = null_presenter::Activated;
    // WM_SETICON on a window (which is ICON_BIG or ICON_SMALL), or the picture of a static icon
    // control (which is ICON_BIG). A null image pointer means "no icon"; sizes holds every
    // size of the icon's group, smallest first (empty when there is none).
    void (*IconSet)(HWND window, int which, const IconImage* image,
                    const std::vector<IconImage>& sizes) = null_presenter::IconSet;

    // The notification area. The result of Added and Modified is the call's success as the
    // program sees it.
    bool (*TrayIconAdded)(const TrayIconState& icon) = null_presenter::TrayIconAdded;
    bool (*TrayIconModified)(const TrayIconState& icon) = null_presenter::TrayIconModified;
    void (*TrayIconDeleted)(HWND window, UINT id) = null_presenter::TrayIconDeleted;

    // Tracking of a pop-up menu. Either modal: show it, run until the person chooses or
    // cancels, and return the chosen id, or 0 for none. Or shown and pending: return
    // kMenuPending at once; the core's menu loop then keeps the thread's messages and input
    // flowing until the presenter calls InputMenuChoice or InputMenuCancel (from ProcessInput),
    // and calls MenuEnded when the menu is over either way. A tray presenter's TrackMenu
    // returns kMenuPassOn for a menu it leaves to the window presenter, so a tray presenter
    // always sets this entry.
    UINT (*TrackMenu)(const MenuTracking& tracking) = null_presenter::TrackMenu;
    void (*MenuEnded)(HMENU menu) = null_presenter::MenuEnded;
    // Size in pixels of one menu item for the placement of tracked menus.
    void (*MenuItemSize)(int* width, int* height) = null_presenter::MenuItemSize;

    // Input: a descriptor the message loop polls alongside its queue (-1 for none), and what
    // the loop calls on the owning thread when it is readable. ProcessInput reads what is there
    // and calls the input entry points below.
    int (*InputFd)() = null_presenter::InputFd;
    void (*ProcessInput)() = null_presenter::ProcessInput;

    // Screen size and metrics the presenter knows better than the core's defaults; return
    // false to keep the default.
    bool (*SystemMetric)(int index, int* value) = null_presenter::SystemMetric;

    // The dialog base units (average character width and height in pixels) of the font a
    // dialog template names at its point size, as the presenter will draw it; dialog units
    // become pixels through them. Return false to keep the core's defaults.
    bool (*DialogBaseUnits)(const std::u16string& face, int pointSize, int* x,
                            int* y) = null_presenter::DialogBaseUnits;
};

// Installs the presenter (nullptr: the null presenter). A presenter installed after windows
// exist shows them itself (the X11 presenter asks the queries below).
void SetPresenter(const Presenter* presenter);
const Presenter& CurrentPresenter();

// A tray presenter shows the notification area's icons in place of the window presenter
// (nullptr: the window presenter shows them), and sees every tracked menu first: its
// TrackMenu returns kMenuPassOn for a menu the window presenter is to show, and its
// MenuEnded is called only for the menus it kept. Its other entries are not used. Install or
// remove it on the window-owning thread; it takes over the icons added from then on, so it
// moves the icons already shown itself (QueryTrayIcons).
void SetTrayPresenter(const Presenter* presenter);
// The presenter that shows the tray icons: the tray presenter, or else the window presenter.
const Presenter& TrayPresenter();

// Read-only queries for a presenter (empty results for unknown handles).
bool QueryWindow(HWND window, WindowState* state);
std::vector<HWND> ChildWindows(HWND window);
std::vector<MenuItem> QueryMenu(HMENU menu);
bool QueryIcon(HICON icon, IconImage* image);
// Every size of the group the icon was loaded from, smallest first.
bool QueryIconSizes(HICON icon, std::vector<IconImage>* sizes);
// The same, the core's own way: the group's sizes as the icons share them, without a copy.
bool QueryIconShared(HICON icon, IconImage* image,
                     std::shared_ptr<const std::vector<IconImage>>* sizes);
// No sizes: what IconSet is given for a window without an icon.
const std::vector<IconImage>& NoIconSizes();
std::vector<TrayIconState> QueryTrayIcons();

// Input entry points: what a person did, turned into the messages the real system would
// deliver. They only queue messages, so they may be called from the presenter's ProcessInput,
// from inside TrackMenu, or directly by a test; the messages are processed by the next
// message loop of the thread that owns the window.
//
// A mouse click on a push button: the button's dialog receives WM_COMMAND (id, BN_CLICKED).
void InputButtonClick(HWND button);
// A key went down or up; the key goes to the focused window as WM_KEYDOWN/WM_KEYUP (or
// WM_SYSKEYDOWN/UP with Alt held), and TranslateMessage turns a key-down into WM_CHAR with
// the given character (0 for none). GetKeyState follows the key messages as the receiving
// thread takes them from its queue, so a modifier counts for the keys queued after it.
void InputKey(UINT virtualKey, bool down, char16_t character);
// Mouse input on a tray icon: its window receives the icon's call-back message with the icon
// id in wParam and the mouse message (WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_CONTEXTMENU, ...)
// in lParam. Ignored if the icon has no call-back message.
void InputTrayMouse(HWND window, UINT id, UINT mouseMessage);
// The pointer moved to this screen position (GetCursorPos reports it).
void InputCursorMoved(POINT point);
// The window's close button or the window manager's close request: WM_CLOSE.
void InputCloseRequest(HWND window);
// A close request to every top-level window that has no owner (the process is asked to end).
void InputCloseRequestAll();
// The window's minimise button: WM_SYSCOMMAND SC_MINIMIZE.
void InputMinimize(HWND window);
// A choice from the window's system menu: WM_SYSCOMMAND with the item's id.
void InputSystemMenuChoice(HWND window, UINT id);
// The OK button in the caption of a window with WS_EX_CAPTIONOKBTN: WM_COMMAND IDOK.
void InputCaptionOk(HWND window);
// The person gave the keyboard to this window (clicked it): it becomes foreground and its
// focus is restored.
void InputActivate(HWND window);
// Ends the menu being tracked: with a choice, or with none.
void InputMenuChoice(UINT id);
void InputMenuCancel();

// Further descriptors the message loop of the window-owning thread polls, with what it calls
// when one is readable (for instance the process entry's signal pipe). The call runs on that
// thread, inside GetMessageW, and may use the input entry points.
void AddInputSource(int fd, void (*ready)(void* context), void* context);
void RemoveInputSource(int fd);

}  // namespace device::user
