// Drawing primitives of the presenter's plain look: fills, frames, focus marks, text, icons.
#pragma once

#include <X11/Xft/Xft.h>

#include <cstdint>
#include <string>

#include "user/presenter.h"

namespace device::x11 {

// The look's colours, allocated once on the display.
struct Palette {
    XftColor face;           // dialog and menu background
    XftColor text;           // ordinary text
    XftColor grayText;       // disabled text
    XftColor buttonFace;     // push button
    XftColor buttonHover;    // push button under the pointer
    XftColor buttonDown;     // push button pressed
    XftColor buttonBorder;   // push button frame
    XftColor accent;         // default button frame, hover frame
    XftColor menuFace;       // pop-up menu background
    XftColor menuBorder;     // pop-up menu frame
    XftColor menuHighlight;  // the item under the pointer or the keyboard
    XftColor menuHighlightBorder;
    XftColor separator;
    XftColor tipFace;
    XftColor tipBorder;
};
const Palette& Colours();

// A drawing surface bound to one window, with the window's XRender picture for icons.
class Canvas {
  public:
    explicit Canvas(Window window);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Fill(int x, int y, int width, int height, const XftColor& colour);
    void Frame(int x, int y, int width, int height, const XftColor& colour);
    // The dotted rectangle that marks the control with the keyboard focus.
    void FocusMark(int x, int y, int width, int height);
    void Text(XftFont* font, const XftColor& colour, int x, int baseline,
              const std::u16string& text);
    // Draws the image at its size with its alpha over what is there.
    void Icon(const device::user::IconImage& image, int x, int y);

  private:
    Window window_;
    XftDraw* draw_ = nullptr;
};

// The image scaled to width x height (area-averaged when shrinking, bilinear when growing).
device::user::IconImage ScaleImage(const device::user::IconImage& image, int width, int height);

// Strips the '&' mnemonic marks of a menu or button text ("&&" is a literal '&'); the index
// of the underlined character in the result is returned through mnemonic (-1 for none).
std::u16string StripMnemonic(const std::u16string& text, int* mnemonic);

}  // namespace device::x11
