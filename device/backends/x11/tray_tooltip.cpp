// The tooltip window.
#include "tray_tooltip.h"

#include <algorithm>

#include "connection.h"
#include "fonts.h"
#include "paint.h"
#include "support/wide_string.h"

namespace device::x11 {
namespace {

constexpr int kPaddingX = 6;
constexpr int kPaddingY = 3;

// Zero means no tip is up, which HideTrayTip and HandleTrayTipEvent both test.
Window tipWindow = 0;
// The text and size outlive ShowTrayTip because the drawing happens later, when the Expose event
// arrives.
std::u16string shownTip;
int tipWidth = 0;
int tipHeight = 0;

void PaintTip() {
    const Palette& p = Colours();
    XftFont* font = UiFont();
    Canvas canvas(tipWindow);
    canvas.Fill(0, 0, tipWidth, tipHeight, p.tipFace);
    canvas.Frame(0, 0, tipWidth, tipHeight, p.tipBorder);
    // The text sits one font ascent below the top padding; without a font, 10 stands in for the
    // ascent.
    canvas.Text(font, p.text, kPaddingX, kPaddingY + (font != nullptr ? font->ascent : 10),
                shownTip);
}

}  // namespace

void ShowTrayTip(const std::u16string& tip, int x, int iconTop, int iconHeight) {
    Connection& c = Conn();
    if (c.lost) return;
    // Only one window id is kept, so the old tip must go before a new one is created.
    HideTrayTip();
    XftFont* font = UiFont();
    shownTip = tip;
    tipWidth = TextWidth(font, tip) + 2 * kPaddingX;
    tipHeight = (font != nullptr ? font->ascent + font->descent : 13) + 2 * kPaddingY;
    int screenWidth = DisplayWidth(c.display, c.screen);
    int screenHeight = DisplayHeight(c.display, c.screen);
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // With x 1900, a tip 100 wide and a screen of 1920, 1850 becomes 1820.
    int left = std::clamp(x - tipWidth / 2, 0, std::max(0, screenWidth - tipWidth));
    int top = iconTop + iconHeight + 4;
    // An icon at 1050, 24 high, puts a 19-pixel tip at 1078; that passes 1080, so it moves up to
    // 1027.
    if (top + tipHeight > screenHeight) top = iconTop - tipHeight - 4;
    top = std::clamp(top, 0, std::max(0, screenHeight - tipHeight));
    XSetWindowAttributes attributes{};
    // The window manager must neither place nor decorate the tip.
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = Colours().tipFace.pixel;
    attributes.event_mask = ExposureMask;
    tipWindow = XCreateWindow(
        c.display, c.root, left, top, static_cast<unsigned>(tipWidth),
        static_cast<unsigned>(tipHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
    Atom type = c.atoms.netWmWindowTypeTooltip;
    XChangeProperty(c.display, tipWindow, c.atoms.netWmWindowType, 4 /* XA_ATOM */, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    std::string name = device::Utf8FromWide(tip);
    XStoreName(c.display, tipWindow, name.c_str());
    XMapRaised(c.display, tipWindow);
    Flush();
}

void HideTrayTip() {
    if (tipWindow == 0) return;
    Connection& c = Conn();
    // On a lost connection there is no window left to destroy, so only the id is forgotten.
    if (!c.lost) XDestroyWindow(c.display, tipWindow);
    tipWindow = 0;
    Flush();
}

bool HandleTrayTipEvent(XEvent& event) {
    if (tipWindow == 0 || event.xany.window != tipWindow) return false;
    // A count of zero marks the last Expose of a run, so one full repaint serves them all.
    if (event.type == Expose && event.xexpose.count == 0) PaintTip();
    return true;
}

}  // namespace device::x11
