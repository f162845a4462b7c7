// The fonts the presenter draws with: free fonts found through fontconfig standing in for
// the faces the dialog templates name.
#pragma once

#include <X11/Xft/Xft.h>

#include <string>

namespace device::x11 {

// The stand-in for a template's face at a point size (cached; never null once the display is
// open, since the last fallback is the server's own fixed font).
XftFont* DialogFont(const std::u16string& face, int pointSize);
// The font of menus and tooltips, and of dialogs that name none.
XftFont* UiFont();

// Text width in pixels, and the dialog base units (average character width of the Latin
// letters, rounded, and the font height) as the dialog manager computes them.
int TextWidth(XftFont* font, const std::u16string& text);
void BaseUnits(XftFont* font, int* x, int* y);

// Draws text with its baseline at y.
void DrawText(XftDraw* draw, XftFont* font, const XftColor& colour, int x, int y,
              const std::u16string& text);

}  // namespace device::x11
