// Dialogs built from templates in memory: creation, the modal loop, the dialog manager's
// default processing and its keyboard handling.
#include <algorithm>

#include "dialog_template.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "window_manager.h"

namespace device::user {
namespace {

// Dialog base units of the template fonts at the device's resolution.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
// Templates are read up to this size; a larger one is not a dialog this layer can make.
constexpr std::size_t kTemplateLimit = 64 * 1024;

// Maps a template's class, given as an ordinal or a name, to a window kind. Names are compared
// without regard to ASCII case, so "BUTTON" matches. Whatever is not recognised, such as ordinal
// 0x81 or an empty name, becomes Other.
WindowKind KindOfClass(const OrdinalOrText& windowClass) {
    if (windowClass.isOrdinal) {
        if (windowClass.ordinal == 0x80) return WindowKind::Button;
        if (windowClass.ordinal == 0x82) return WindowKind::Static;
        return WindowKind::Other;
    }
    std::u16string name;
    for (char16_t c : windowClass.text) name.push_back(c >= u'A' && c <= u'Z' ? c + 32 : c);
    if (name == u"button") return WindowKind::Button;
    if (name == u"static") return WindowKind::Static;
    return WindowKind::Other;
}

struct BaseUnits {
    int x = kBaseUnitX;
    int y = kBaseUnitY;
};

// The presenter is asked only when the template carries a font, and its answer counts only if both
// values are positive. Otherwise the constants above apply.
BaseUnits UnitsOf(const DialogTemplate& parsed) {
    BaseUnits units;
    int x = 0, y = 0;
    if ((parsed.style & DS_SETFONT) &&
        CurrentPresenter().DialogBaseUnits(parsed.font, parsed.pointSize, &x, &y) && x > 0 &&
        y > 0) {
        units = BaseUnits{x, y};
    }
    return units;
}

// Dialog units are quarters of the base width and eighths of the base height. The size is scaled
// apart from the position, so controls of equal cx get equal pixel widths wherever they stand.
// With a base of 6 by 13, x = 7 and cx = 50 give left = 42 / 4 = 10 and right = 10 + 75 = 85.
RECT PixelRect(const BaseUnits& units, int x, int y, int cx, int cy) {
    int left = x * units.x / 4;
    int top = y * units.y / 8;
    return RECT{left, top, left + cx * units.x / 4, top + cy * units.y / 8};
}

void CreateItem(const std::shared_ptr<Window>& dialog, const BaseUnits& units,
                const DialogItem& item) {
    WindowCreation creation;
    creation.parent = dialog->handle;
    creation.kind = KindOfClass(item.windowClass);
    // An item is made as a child of the dialog even if its template style lacks the bit.
    creation.style = item.style | WS_CHILD;
    creation.exStyle = item.exStyle;
    creation.id = item.id;
    creation.rect = PixelRect(units, item.x, item.y, item.cx, item.cy);
    if (!item.title.isOrdinal) creation.text = item.title.text;
    // Every kind but Button gets the static procedure, including Other.
    creation.proc = creation.kind == WindowKind::Button ? ButtonProc : StaticProc;
    auto control = CreateWindowObject(creation);
    bool isIcon = creation.kind == WindowKind::Static && (item.style & SS_TYPEMASK) == SS_ICON;
    if (isIcon && item.title.isOrdinal) {
        // A static icon names an icon group of the dialog's module and shows it at the
        // system's icon size.
        control->staticIcon = static_cast<HICON>(
            LoadImageW(dialog->instance, MAKEINTRESOURCEW(item.title.ordinal), IMAGE_ICON,
                       GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        IconImage image;
        std::shared_ptr<const std::vector<IconImage>> sizes;
        // The shared pointer keeps the group's images alive during the presenter call, which is
        // handed a reference to them. If the icon did not load, the presenter is still called,
        // with a null image and an empty list.
        bool has = control->staticIcon != 0 && QueryIconShared(control->staticIcon, &image, &sizes);
        CurrentPresenter().IconSet(control->handle, ICON_BIG, has ? &image : nullptr,
                                   has ? *sizes : NoIconSizes());
    }
}

// Takes the first child, in the order of the children list, that has WS_TABSTOP and is both
// visible and enabled; 0 if there is none.
HWND FirstTabStop(const std::shared_ptr<Window>& dialog) {
    for (HWND child : dialog->children) {
        auto control = FindWindowObject(child);
        if (control && (control->style & WS_TABSTOP) && control->visible && control->enabled) {
            return child;
        }
    }
    return 0;
}

// The dialog made from the template; 0, and no failure, when its procedure destroyed it while
// it initialised.
Result<HWND> CreateDialogWindow(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam, bool modal) {
    DialogTemplate parsed;
    if (!ParseDialogTemplate(dialogTemplate, kTemplateLimit, &parsed)) {
        Trace("user", "dialog template is malformed");
        return Failure(ERROR_INVALID_PARAMETER);
    }
    // The owner is checked before any window is made, so an invalid one leaves nothing to undo.
    if (owner != 0) DEVICE_TRY(WindowOf(owner));
    WindowCreation creation;
    // A control may be passed as owner; its top-level window is used instead. The modal path later
    // disables that same window through dialog->owner.
    creation.owner = owner != 0 ? GetAncestor(owner, GA_ROOT) : 0;
    creation.kind = WindowKind::Dialog;
    creation.style = parsed.style;
    creation.exStyle = parsed.exStyle;
    BaseUnits units = UnitsOf(parsed);
    creation.rect = PixelRect(units, parsed.x, parsed.y, parsed.cx, parsed.cy);
    creation.text = parsed.title;
    creation.proc = DialogWindowProc;
    if (parsed.style & DS_SETFONT) creation.font = FontName{parsed.font, parsed.pointSize};
    // The window is complete (procedure and module) before any control is made, since a
    // control may need the module (a static icon) and the presenter sees each at once.
    auto dialog = CreateWindowObject(creation);
    dialog->dialogProc = dialogProc;
    dialog->modal = modal;
    dialog->instance = instance;
    for (const DialogItem& item : parsed.items) CreateItem(dialog, units, item);
    // Chosen only after all the items exist, since the dialog procedure receives it as the wParam
    // of WM_INITDIALOG.
    HWND focus = FirstTabStop(dialog);
    INT_PTR initResult = 0;
    if (dialogProc != nullptr)
        initResult = dialogProc(dialog->handle, WM_INITDIALOG, focus, initParam);
    // The procedure may have destroyed the dialog. The shared pointer keeps the object readable,
    // but the handle must not be used further.
    if (!IsWindow(dialog->handle)) return HWND{0};
    // A nonzero result asks for the default focus; zero means that the procedure has dealt with
    // the focus itself. The control is tested again because the procedure may have destroyed it.
    if (initResult != 0 && focus != 0 && IsWindow(focus)) SetFocus(focus);
    // If the procedure called EndDialog while initialising, the dialog stays unshown here.
    if ((parsed.style & WS_VISIBLE) != 0 && !dialog->ended)
        ShowWindow(dialog->handle, SW_SHOWNORMAL);
    // The title's conversion is made only for a trace that is written.
    if (TraceEnabled()) {
        Trace("user", "dialog 0x%x \"%s\" created%s", dialog->handle,
              Utf8FromWide(parsed.title).c_str(), modal ? " (modal)" : "");
    }
    return dialog->handle;
}

// Finds the button that Enter should press. A focused button that is a direct child of the dialog
// wins over the one styled BS_DEFPUSHBUTTON, so Enter follows the focus from button to button.
HWND DefaultButton(const std::shared_ptr<Window>& dialog) {
    if (auto focus = FindWindowObject(GetFocus());
        focus && focus->kind == WindowKind::Button && focus->parent == dialog->handle) {
        return focus->handle;
    }
    for (HWND child : dialog->children) {
        auto control = FindWindowObject(child);
        if (control && control->kind == WindowKind::Button &&
            (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return child;
        }
    }
    return 0;
}

// Sends the command as if the control had been clicked. A disabled control blocks it, but a
// missing one does not: Escape still delivers IDCANCEL to a dialog without a cancel button, with
// an lParam of 0.
void SendCommandFrom(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control != 0 && !IsWindowEnabled(control)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 static_cast<LPARAM>(control));
}

}  // namespace

// Gives the dialog procedure the first look at each message. A nonzero return is passed back as
// the message's result; zero hands the message to DefDlgProcW.
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto dialog = FindWindowObject(window);
    if (!dialog) return 0;
    if (dialog->dialogProc != nullptr) {
        INT_PTR handled = dialog->dialogProc(window, message, wParam, lParam);
        if (handled != 0) return handled;
        // A procedure may return zero after destroying its window, and default processing then has
        // no window to act on.
        if (!IsWindow(window)) return 0;
    }
    return DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace device::user

using namespace device::user;

LRESULT DefDlgProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto dialog = FindWindowObject(window);
    if (!dialog) return 0;
    switch (message) {
        case WM_CLOSE:
            // The dialog manager turns a close request into the cancel command.
            SendCommandFrom(window, IDCANCEL);
            return 0;
        // Answers with the button's id in the low word and DC_HASDEFID in the high word. A plain 0
        // means no default button, which IsDialogMessageW turns into IDOK.
        case DM_GETDEFID: {
            HWND button = DefaultButton(dialog);
            if (button == 0) return 0;
            return MAKELPARAM(static_cast<WORD>(GetDlgCtrlID(button)), DC_HASDEFID);
        }
        // Focus given to the dialog itself is passed on to the remembered control, unless that
        // control has since been destroyed.
        case WM_SETFOCUS:
            if (dialog->savedFocus != 0 && IsWindow(dialog->savedFocus)) {
                SetFocus(dialog->savedFocus);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    auto made = CreateDialogWindow(instance, dialogTemplate, owner, dialogProc, initParam, false);
    if (!made) {
        device::SetLastErrorFrom(made);
        return 0;
    }
    // May be 0 without an error being set here, when the procedure destroyed the dialog during
    // WM_INITDIALOG.
    return made.value();
}

// Runs a dialog to its end: create it, disable the owner, pump messages until EndDialog sets the
// ended flag or the window is gone, then restore the owner and destroy the dialog. Returns the
// value given to EndDialog, or -1 if there is none.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
    auto made = CreateDialogWindow(instance, dialogTemplate, owner, dialogProc, initParam, true);
    if (!made) {
        device::SetLastErrorFrom(made);
        return -1;
    }
    HWND handle = made.value();
    if (handle == 0) return -1;
    // This reference is held through the loop, so that the ended flag and the result can still be
    // read after the window is destroyed.
    auto dialog = FindWindowObject(handle);
    HWND ownerRoot = dialog->owner;
    // Only an owner that was enabled is enabled again. With nested dialogs on one owner, the inner
    // one finds it disabled and leaves it so for the outer one.
    bool reenableOwner = ownerRoot != 0 && IsWindowEnabled(ownerRoot);
    if (reenableOwner) EnableWindow(ownerRoot, FALSE);
    // A modal dialog is shown whatever its template says, unless it ended while initialising.
    if (!dialog->ended) {
        ShowWindow(handle, SW_SHOWNORMAL);
        SetForegroundWindow(handle);
    }
    MSG msg;
    // Both conditions are tested before each wait, because any handler may end or destroy the
    // dialog. One that ended during WM_INITDIALOG never enters the loop.
    while (!dialog->ended && IsWindow(handle)) {
        if (!GetMessageW(&msg, 0, 0, 0)) {
            // The quit message belongs to the outer loop: leave it for that one.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageW(handle, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // The result is -1 when a quit message broke the loop or the window was destroyed without
    // EndDialog.
    INT_PTR result = dialog->ended ? dialog->result : -1;
    // The owner is enabled before the dialog is destroyed, so that activation can return to it
    // instead of passing to some other window.
    if (reenableOwner && IsWindow(ownerRoot)) {
        EnableWindow(ownerRoot, TRUE);
        SetForegroundWindow(ownerRoot);
    }
    if (IsWindow(handle)) DestroyWindow(handle);
    device::Trace("user", "dialog 0x%x ended with %ld", handle, static_cast<long>(result));
    return result;
}

// Only records the end and the result; it destroys nothing. For a modal dialog,
// DialogBoxIndirectParamW sees the flag and does the destroying, so a handler may go on using the
// window after this call. A modeless dialog is neither hidden nor destroyed here.
BOOL EndDialog(HWND window, INT_PTR result) {
    auto found = WindowOf(window);
    if (!found || found.value()->kind != WindowKind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const std::shared_ptr<Window>& dialog = found.value();
    dialog->ended = true;
    dialog->result = result;
    if (dialog->modal) {
        ShowWindow(window, SW_HIDE);
        PostMessageW(window, WM_NULL, 0, 0);  // wakes the modal loop if it is waiting
    }
    return TRUE;
}

// Searches the direct children only and returns the first match, so with duplicate ids the later
// controls cannot be reached this way.
HWND GetDlgItem(HWND dialog, int id) {
    auto found = WindowOf(dialog);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    for (HWND child : found.value()->children) {
        auto control = FindWindowObject(child);
        if (control && control->id == id) return child;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int GetDlgCtrlID(HWND window) {
    auto control = WindowOf(window);
    if (!control) {
        device::SetLastErrorFrom(control);
        return 0;
    }
    return control.value()->id;
}

// Steps through the visible, enabled tab stops in a ring. If the given control is not among them,
// the search starts at the first stop, or at the last when going back. A lone stop is its own
// neighbour, and 0 means that there are none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND child : ChildWindows(dialog)) {
        auto c = FindWindowObject(child);
        if (c && (c->style & WS_TABSTOP) && c->visible && c->enabled) stops.push_back(child);
    }
    if (stops.empty()) return 0;
    auto at = std::find(stops.begin(), stops.end(), control);
    if (at == stops.end()) return previous ? stops.back() : stops.front();
    std::ptrdiff_t index = at - stops.begin();
    std::ptrdiff_t count = static_cast<std::ptrdiff_t>(stops.size());
    // Adding count keeps the index from going negative: with 3 stops, going back from 0 gives (0 +
    // 3 - 1) % 3 = 2.
    index = previous ? (index + count - 1) % count : (index + 1) % count;
    return stops[static_cast<std::size_t>(index)];
}

// Handles keyboard navigation and dispatches whatever else is meant for the dialog or its
// descendants. TRUE means that the message is used up, so the caller must not dispatch it again;
// FALSE means that it was not for this dialog. Navigation keys return before TranslateMessage, so
// they produce no character message.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
    if (msg == nullptr || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control that would receive the key says which keys it keeps for itself.
        // DLGC_WANTALLKEYS switches off all the handling below, Enter and Escape included.
        LRESULT code =
            SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if ((code & DLGC_WANTALLKEYS) == 0) {
            switch (msg->wParam) {
                case VK_TAB:
                    if ((code & DLGC_WANTTAB) == 0) {
                        // GetKeyState sets the high bit while the key is down, which makes its
                        // signed result negative.
                        bool back = GetKeyState(VK_SHIFT) < 0;
                        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), back)) SetFocus(next);
                        return TRUE;
                    }
                    break;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                    // Arrows walk the same ring as Tab, left and up going back, unless the control
                    // wants them for itself.
                    if ((code & DLGC_WANTARROWS) == 0) {
                        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), back)) SetFocus(next);
                        return TRUE;
                    }
                    break;
                case VK_RETURN: {
                    // Asked by message rather than by calling DefaultButton, so the dialog
                    // procedure can give its own answer.
                    LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
                    int id = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
                    SendCommandFrom(dialog, id);
                    return TRUE;
                }
                case VK_ESCAPE:
                    SendCommandFrom(dialog, IDCANCEL);
                    return TRUE;
                default:
                    break;
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
