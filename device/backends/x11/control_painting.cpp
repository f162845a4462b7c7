// How dialogs and their controls look: a plain, flat native look.
#include <algorithm>

#include "connection.h"
#include "dialog_windows.h"
#include "fonts.h"
#include "paint.h"
#include "user/presenter_services.h"
#include "win_user.h"

namespace device::x11 {
namespace {

using device::user::WindowKind;

// An empty or inverted rectangle counts as one pixel, the same floor dialog_windows.cpp applies
// when it creates the X window, so the painted area and the window agree.
int Width(const RECT& r) { return std::max<LONG>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<LONG>(1, r.bottom - r.top); }

// The push button that carries the default mark: the focused push button, or else the
// dialog's default push button.
bool CarriesDefaultMark(const ShownWindow& button) {
    HWND focus = device::user::Core().GetFocus();
    ShownWindow* focused = FindShown(focus);
    // Only a focused push button of the same dialog takes the mark away from the default one. With
    // the focus on any other kind of control, or in another dialog, the button's own style
    // decides.
    if (focused != nullptr && focused->parent == button.parent &&
        focused->kind == WindowKind::Button) {
        return focus == button.hwnd;
    }
    return (button.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// Lets a control look greyed while its dialog is disabled, although its own enabled flag is still
// set. A control whose parent has no record counts as enabled.
bool DialogEnabled(const ShownWindow& control) {
    ShownWindow* dialog = FindShown(control.parent);
    return dialog == nullptr || dialog->enabled;
}

void PaintButtonFace(Canvas& canvas, XftFont* font, int width, int height,
                     const std::u16string& label, bool enabled, bool hover, bool pressed,
                     bool isDefault, bool focused) {
    const Palette& p = Colours();
    canvas.Fill(0, 0, width, height, p.face);
    const XftColor& fill =
        pressed ? p.buttonDown : (hover && enabled ? p.buttonHover : p.buttonFace);
    canvas.Fill(1, 1, width - 2, height - 2, fill);
    // A disabled button never gets the accent colour, whatever its hover, pressed or default
    // state.
    bool accent = enabled && (isDefault || hover || pressed);
    canvas.Frame(0, 0, width, height, accent ? p.accent : p.buttonBorder);
    // The second frame, one pixel further in, makes the default button's border two pixels thick.
    if (enabled && isDefault) canvas.Frame(1, 1, width - 2, height - 2, p.accent);
    if (focused && enabled) canvas.FocusMark(3, 3, width - 6, height - 6);
    int mnemonic = -1;
    std::u16string text = StripMnemonic(label, &mnemonic);
    int textWidth = TextWidth(font, text);
    // Without a font, 12 and 10 take the place of its height and ascent so that the centring still
    // works.
    int fontHeight = font != nullptr ? font->ascent + font->descent : 12;
    int x = (width - textWidth) / 2 + (pressed ? 1 : 0);
    // With height 23, ascent 11 and descent 3 the baseline is (23 - 14) / 2 + 11 = 15. A pressed
    // button moves its label one pixel right and down.
    int baseline =
        (height - fontHeight) / 2 + (font != nullptr ? font->ascent : 10) + (pressed ? 1 : 0);
    canvas.Text(font, enabled ? p.text : p.grayText, x, baseline, text);
}

void PaintStatic(Canvas& canvas, const ShownWindow& w, int width, int height) {
    const Palette& p = Colours();
    canvas.Fill(0, 0, width, height, p.face);
    DWORD type = w.style & SS_TYPEMASK;
    if (type == SS_ICON) {
        if (!w.hasBigIcon) return;
        const device::user::IconImage& icon = w.bigIcon;
        if (icon.width <= width && icon.height <= height) {
            canvas.Icon(icon, 0, 0);
        } else {
            // A picture too large in either direction is scaled to a square on the control's
            // shorter side: 48x48 in a 32x20 control is drawn at 20x20.
            int side = std::min(width, height);
            canvas.Icon(ScaleImage(icon, side, side), 0, 0);
        }
        return;
    }
    int mnemonic = -1;
    std::u16string text = (w.style & SS_NOPREFIX) ? w.text : StripMnemonic(w.text, &mnemonic);
    int textWidth = TextWidth(w.font, text);
    int x = 0;
    if (type == SS_CENTER) x = (width - textWidth) / 2;
    if (type == SS_RIGHT) x = width - textWidth;
    int ascent = w.font != nullptr ? w.font->ascent : 10;
    canvas.Text(w.font, w.enabled ? p.text : p.grayText, x, ascent, text);
}

}  // namespace

void PaintWindow(const ShownWindow& w) {
    if (w.xid == 0 || Conn().lost) return;
    Canvas canvas(w.xid);
    // A dialog paints only its background, including the extra room FitDialog added. Its controls
    // are X windows of their own and are painted by their own calls.
    if (w.parent == 0) {
        canvas.Fill(0, 0, Width(w.rect) + w.extraWidth, Height(w.rect) + w.extraHeight,
                    Colours().face);
        return;
    }
    int width = Width(w.rect);
    int height = Height(w.rect);
    if (w.kind == WindowKind::Button) {
        bool enabled = w.enabled && DialogEnabled(w);
        // A held button looks pressed only while the pointer is over it, so dragging off it shows
        // it raised again.
        PaintButtonFace(canvas, w.font, width, height, w.text, enabled, w.hover,
                        w.pressed && w.hover, CarriesDefaultMark(w),
                        device::user::Core().GetFocus() == w.hwnd);
    } else if (w.kind == WindowKind::Static) {
        // A static text may have been widened for the stand-in font.
        PaintStatic(canvas, w, std::max(width, w.drawnWidth), height);
    } else {
        canvas.Fill(0, 0, width, height, Colours().face);
    }
}

void PaintOkButton(const ShownWindow& dialog) {
    if (dialog.okButton == 0 || Conn().lost) return;
    Canvas canvas(dialog.okButton);
    PaintButtonFace(canvas, dialog.font, Width(dialog.okRect), Height(dialog.okRect), u"OK",
                    dialog.enabled, dialog.okHover, dialog.okPressed && dialog.okHover, false,
                    false);
}

void Repaint(HWND window) {
    ShownWindow* w = FindShown(window);
    if (w == nullptr || Conn().lost) return;
    PaintWindow(*w);
    Flush();
}

}  // namespace device::x11
