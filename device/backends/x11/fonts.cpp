// Font selection through fontconfig, with fallbacks down to the server's fixed font.
#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "connection.h"
#include "support/trace.h"
#include "support/wide_string.h"

namespace device::x11 {
namespace {

// The generic faces of the device's dialogs all mean "the system's sans-serif dialog font".
bool IsGenericDialogFace(const std::string& face) {
    // Only a lowered copy is compared, so "TAHOMA" and "Tahoma" both match. An empty face counts
    // as generic too, which is how UiFont reaches the sans-serif path.
    std::string lower = face;
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of a non-ASCII UTF-8 name become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return lower.empty() || lower == "ms shell dlg" || lower == "ms shell dlg 2" ||
           lower == "ms sans serif" || lower == "microsoft sans serif" || lower == "tahoma" ||
           lower == "system";
}

double ScreenDpi() {
    Display* display = Conn().display;
    if (const char* dpi = XGetDefault(display, "Xft", "dpi")) {
        // atof gives 0 for text that is not a number, so the range test below rejects it along
        // with absurd settings, and 96 is used.
        double value = std::atof(dpi);
        if (value >= 48 && value <= 480) return value;
    }
    return 96.0;
}

XftFont* OpenFamily(const char* family, double pixelSize) {
    Connection& c = Conn();
    // The size goes in as pixels, so the point conversion in OpenStandIn is the only scaling by
    // resolution. The null pointer ends the argument list.
    return XftFontOpen(c.display, c.screen, XFT_FAMILY, XftTypeString, family, XFT_PIXEL_SIZE,
                       XftTypeDouble, pixelSize, XFT_ANTIALIAS, XftTypeBool, True, nullptr);
}

// Fontconfig substitutes some font for any family; a named face is taken only when the
// family it finds is really that face.
XftFont* OpenExactFamily(const std::string& face, double pixelSize) {
    XftFont* font = OpenFamily(face.c_str(), pixelSize);
    if (font == nullptr) return nullptr;
    FcChar8* found = nullptr;
    // The string found belongs to the font's pattern and must not be freed. Only the pattern's
    // first family name is compared.
    if (FcPatternGetString(font->pattern, FC_FAMILY, 0, &found) == FcResultMatch &&
        FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(face.c_str())) == 0) {
        return font;
    }
    // The substitute was opened just to learn its name, so it is closed here and the caller goes
    // on to sans-serif.
    XftFontClose(Conn().display, font);
    return nullptr;
}

XftFont* OpenStandIn(const std::string& face, int pointSize) {
    // At 96 dpi, 8 points become 8 * 96 / 72 = 10.67 pixels; the floor of 6 keeps tiny sizes
    // legible.
    double pixelSize = std::max(6.0, pointSize * ScreenDpi() / 72.0);
    XftFont* font = nullptr;
    if (!IsGenericDialogFace(face)) font = OpenExactFamily(face, pixelSize);
    if (font == nullptr) font = OpenFamily("sans-serif", pixelSize);
    if (font == nullptr) {
        device::Trace("x11", "no sans-serif font through fontconfig; using the fixed font");
        font = XftFontOpenXlfd(Conn().display, Conn().screen, "fixed");
    }
    if (font != nullptr) {
        FcChar8* family = nullptr;
        // A font without a family name in its pattern leaves the pointer null, and the trace then
        // shows "?".
        FcPatternGetString(font->pattern, FC_FAMILY, 0, &family);
        device::Trace("x11", "font \"%s\" %d pt drawn with \"%s\" at %.1f px", face.c_str(),
                      pointSize, family != nullptr ? reinterpret_cast<const char*>(family) : "?",
                      pixelSize);
    }
    return font;
}

}  // namespace

XftFont* DialogFont(const std::u16string& face, int pointSize) {
    // Entries stay for the life of the process and callers share the pointers, so a caller must
    // not close a font it gets here.
    static std::map<std::pair<std::u16string, int>, XftFont*> cache;
    // This comes before the key is built, so sizes 0 and 8 of a face share one entry.
    if (pointSize <= 0) pointSize = 8;
    auto key = std::make_pair(face, pointSize);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    XftFont* font = OpenStandIn(device::Utf8FromWide(face), pointSize);
    cache.emplace(key, font);
    return font;
}

XftFont* UiFont() { return DialogFont(u"", 8); }

int TextWidth(XftFont* font, const std::u16string& text) {
    if (font == nullptr || text.empty()) return 0;
    std::string utf8 = device::Utf8FromWide(text);
    XGlyphInfo extents{};
    XftTextExtentsUtf8(Conn().display, font, reinterpret_cast<const FcChar8*>(utf8.data()),
                       static_cast<int>(utf8.size()), &extents);
    // The advance is returned, not the inked width, so trailing spaces count and the result tells
    // where following text would start.
    return extents.xOff;
}

void BaseUnits(XftFont* font, int* x, int* y) {
    // With 52 letters, dividing by 26 gives twice the average, and adding 1 before halving rounds
    // it: a width of 338 gives 13, then 14 / 2 = 7. A null font measures 0 and ends with the
    // defaults 6 and 13.
    int width = TextWidth(font, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    *x = (width / 26 + 1) / 2;
    *y = font != nullptr ? font->ascent + font->descent : 13;
    if (*x <= 0) *x = 6;
}

void DrawText(XftDraw* draw, XftFont* font, const XftColor& colour, int x, int y,
              const std::u16string& text) {
    if (draw == nullptr || font == nullptr || text.empty()) return;
    std::string utf8 = device::Utf8FromWide(text);
    XftDrawStringUtf8(draw, &colour, font, x, y, reinterpret_cast<const FcChar8*>(utf8.data()),
                      static_cast<int>(utf8.size()));
}

}  // namespace device::x11
