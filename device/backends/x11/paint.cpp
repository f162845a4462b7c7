// The drawing primitives over Xft and XRender.
#include "paint.h"

#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "connection.h"
#include "fonts.h"

namespace device::x11 {
namespace {

XftColor Allocate(std::uint32_t rgb) {
    Connection& c = Conn();
    XRenderColor value{};
    // Multiplying by 0x101 repeats the byte in both halves of the 16-bit channel, so 0xE1 becomes
    // 0xE1E1 and 0xFF reaches the full 0xFFFF.
    value.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    value.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    value.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    value.alpha = 0xFFFF;
    XftColor colour{};
    XftColorAllocValue(c.display, c.visual, c.colormap, &value, &colour);
    return colour;
}

}  // namespace

const Palette& Colours() {
    // The colours are allocated once, on the first call, so the display must be open by then. The
    // values are positional and must keep the order of the fields in Palette.
    static const Palette palette{
        Allocate(0xF0F0F0), Allocate(0x000000), Allocate(0x8C8C8C), Allocate(0xE1E1E1),
        Allocate(0xE5F1FB), Allocate(0xCCE4F7), Allocate(0xADADAD), Allocate(0x0078D7),
        Allocate(0xF9F9F9), Allocate(0xA0A0A0), Allocate(0xCCE8FF), Allocate(0x99D1FF),
        Allocate(0xD7D7D7), Allocate(0xFFFFE1), Allocate(0x767676),
    };
    return palette;
}

Canvas::Canvas(Window window) : window_(window) {
    Connection& c = Conn();
    // Xft draws through this object, while FocusMark and Icon use the window directly.
    draw_ = XftDrawCreate(c.display, window, c.visual, c.colormap);
}

Canvas::~Canvas() {
    if (draw_ != nullptr) XftDrawDestroy(draw_);
}

void Canvas::Fill(int x, int y, int width, int height, const XftColor& colour) {
    // Negative sizes would turn into huge unsigned ones. Frame relies on this check too, when a
    // low frame leaves nothing for its sides.
    if (width <= 0 || height <= 0) return;
    XftDrawRect(draw_, &colour, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void Canvas::Frame(int x, int y, int width, int height, const XftColor& colour) {
    Fill(x, y, width, 1, colour);
    Fill(x, y + height - 1, width, 1, colour);
    // The sides leave out the rows already drawn by the top and bottom edges: a frame 10 high has
    // sides of 8 pixels starting at y + 1.
    Fill(x, y + 1, 1, height - 2, colour);
    Fill(x + width - 1, y + 1, 1, height - 2, colour);
}

void Canvas::FocusMark(int x, int y, int width, int height) {
    Connection& c = Conn();
    static const char dashes[] = {1, 1};
    XSetForeground(c.display, c.gc, Colours().text.pixel);
    // These settings stay on the connection's shared graphics context, so other code that draws
    // lines with it must set its own.
    XSetLineAttributes(c.display, c.gc, 0, LineOnOffDash, CapButt, JoinMiter);
    XSetDashes(c.display, c.gc, 0, dashes, 2);
    // XDrawRectangle covers one pixel more than the width and height it is given, hence the
    // subtraction.
    XDrawRectangle(c.display, window_, c.gc, x, y, static_cast<unsigned>(width - 1),
                   static_cast<unsigned>(height - 1));
}

void Canvas::Text(XftFont* font, const XftColor& colour, int x, int baseline,
                  const std::u16string& text) {
    DrawText(draw_, font, colour, x, baseline, text);
}

void Canvas::Icon(const device::user::IconImage& image, int x, int y) {
    // An image with fewer pixels than its size claims is refused, since XPutImage would read past
    // the end of the vector.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width * image.height)) {
        return;
    }
    Connection& c = Conn();
    XRenderPictFormat* argb = XRenderFindStandardFormat(c.display, PictStandardARGB32);
    XRenderPictFormat* target = XRenderFindVisualFormat(c.display, c.visual);
    if (argb == nullptr || target == nullptr) return;
    // XRender composites premultiplied pixels.
    std::vector<std::uint32_t> premultiplied(image.pixels.size());
    // Each channel is multiplied by alpha / 255, and adding 127 rounds to nearest: 200 at alpha
    // 128 gives (25600 + 127) / 255 = 100. Alpha itself is kept.
    std::transform(image.pixels.begin(), image.pixels.end(), premultiplied.begin(),
                   [](std::uint32_t p) {
                       std::uint32_t a = p >> 24;
                       auto channel = [a](std::uint32_t v) { return (v * a + 127) / 255; };
                       return (a << 24) | (channel((p >> 16) & 0xFF) << 16) |
                              (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
                   });
    auto width = static_cast<unsigned>(image.width);
    auto height = static_cast<unsigned>(image.height);
    // The depth of 32 matches the ARGB format used for the source picture, whatever the depth of
    // the window.
    Pixmap pixmap = XCreatePixmap(c.display, window_, width, height, 32);
    // The image only borrows the vector's memory, so the vector must live until XPutImage has run.
    // A line length of 0 lets Xlib work it out from the width.
    XImage* ximage =
        XCreateImage(c.display, nullptr, 32, ZPixmap, 0,
                     reinterpret_cast<char*>(premultiplied.data()), width, height, 32, 0);
    if (ximage == nullptr) {
        XFreePixmap(c.display, pixmap);
        return;
    }
    // A graphics context serves only drawables of the depth it was made for, so the pixmap gets
    // one of its own.
    GC gc = XCreateGC(c.display, pixmap, 0, nullptr);
    XPutImage(c.display, pixmap, gc, ximage, 0, 0, 0, 0, width, height);
    // XDestroyImage frees whatever data points to, and freeing the vector's memory there would
    // corrupt the heap.
    ximage->data = nullptr;  // the pixels belong to the vector
    XDestroyImage(ximage);
    XFreeGC(c.display, gc);
    Picture source = XRenderCreatePicture(c.display, pixmap, argb, 0, nullptr);
    Picture destination = XRenderCreatePicture(c.display, window_, target, 0, nullptr);
    // The Over operator blends by alpha, so transparent pixels leave what is already painted in
    // the window.
    XRenderComposite(c.display, PictOpOver, source, None, destination, 0, 0, 0, 0, x, y, width,
                     height);
    XRenderFreePicture(c.display, destination);
    XRenderFreePicture(c.display, source);
    XFreePixmap(c.display, pixmap);
}

device::user::IconImage ScaleImage(const device::user::IconImage& image, int width, int height) {
    device::user::IconImage out;
    // Impossible sizes give an empty image, which Icon then declines to draw.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
    if (image.width == width && image.height == height) return image;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width * height));
    // Each target pixel averages the source area it covers (weighted by coverage), in
    // premultiplied form so transparent pixels do not darken the edges.
    double sx = static_cast<double>(image.width) / width;
    double sy = static_cast<double>(image.height) / height;
    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            // When shrinking from 48 to 16 the step is 3, so target column 5 covers source columns
            // 15 up to 18.
            double x0 = tx * sx, x1 = x0 + sx, y0 = ty * sy, y1 = y0 + sy;
            if (sx < 1) {  // growing: sample a one-pixel area around the centre (bilinear)
                // When growing from 16 to 32 the step is 0.5. Target column 3 has its centre at
                // 3.5 * 0.5 - 0.5 = 1.25, so the area runs from 1.25 to 2.25 and takes 0.75 of
                // column 1 and 0.25 of column 2.
                double cx = (tx + 0.5) * sx - 0.5;
                x0 = std::clamp(cx, 0.0, image.width - 1.0);
                x1 = x0 + 1;
            }
            if (sy < 1) {
                double cy = (ty + 0.5) * sy - 0.5;
                // The clamp holds the sampled area inside the image, so the outermost target rows
                // repeat the edge pixels.
                y0 = std::clamp(cy, 0.0, image.height - 1.0);
                y1 = y0 + 1;
            }
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
                // The weight is the part of this source row that lies inside the area, between 0
                // and 1.
                double wy = std::min<double>(y1, y + 1) - std::max<double>(y0, y);
                // Rounding in the doubles can push the last row just past the image, so the index
                // is clamped before it is used.
                int yy = std::clamp(y, 0, image.height - 1);
                for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
                    double wx = std::min<double>(x1, x + 1) - std::max<double>(x0, x);
                    int xx = std::clamp(x, 0, image.width - 1);
                    double w = wx * wy;
                    if (w <= 0) continue;
                    std::uint32_t p = image.pixels[static_cast<std::size_t>(yy * image.width + xx)];
                    double a = (p >> 24) / 255.0;
                    // The first sum collects alpha and the other three collect colour already
                    // multiplied by alpha, so a fully transparent pixel adds to the area but not
                    // to the colour.
                    sum[0] += w * a;
                    sum[1] += w * a * ((p >> 16) & 0xFF);
                    sum[2] += w * a * ((p >> 8) & 0xFF);
                    sum[3] += w * a * (p & 0xFF);
                    area += w;
                }
            }
            std::uint32_t pixel = 0;
            if (area > 0 && sum[0] > 0) {
                // Alpha is averaged over the whole area, but the colour is divided by the alpha
                // sum, which undoes the premultiplying. An area half opaque red and half
                // transparent gives alpha 128 and red 255, not a darkened red. With no alpha at
                // all the pixel stays 0, which also avoids dividing by zero.
                double alpha = sum[0] / area;
                auto channel = [&](double v) {
                    return static_cast<std::uint32_t>(std::clamp(v / sum[0], 0.0, 255.0) + 0.5);
                };
                pixel = (static_cast<std::uint32_t>(std::clamp(alpha * 255.0, 0.0, 255.0) + 0.5)
                         << 24) |
                        (channel(sum[1]) << 16) | (channel(sum[2]) << 8) | channel(sum[3]);
            }
            out.pixels[static_cast<std::size_t>(ty * width + tx)] = pixel;
        }
    }
    return out;
}

std::u16string StripMnemonic(const std::u16string& text, int* mnemonic) {
    std::u16string out;
    *mnemonic = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An ampersand at the very end has nothing to mark and is kept as text.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            // The index counts UTF-16 units in the stripped text, and the first marked character
            // wins. "Save && E&xit" becomes "Save & Exit" with index 8, the x; the doubled
            // ampersand gives a plain one and marks nothing.
            if (text[i] != u'&' && *mnemonic < 0) *mnemonic = static_cast<int>(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace device::x11
