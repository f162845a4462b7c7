// The pop-up menu window.
#include "popup_menu.h"

#include <X11/keysym.h>
#include <time.h>

#include <algorithm>
#include <cwctype>

#include "connection.h"
#include "fonts.h"
#include "paint.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "win_user.h"
#include "work_area.h"

namespace device::x11 {
namespace {

// Lays out, places, draws and runs one pop-up menu. The constructor tidies the items, computes a
// row for each and creates the unmapped window; Open then maps it, takes the grabs and draws it,
// after which events go through Handle until it returns something other than Open. Pointer and
// keys move the same highlighted index, and hit testing, drawing and choosing share one index into
// items_ and rows_, so the two lists must stay the same length and order. The destructor gives the
// grabs back.
constexpr int kBorder = 1;
constexpr int kPadding = 2;    // above the first and below the last item
constexpr int kTextLeft = 28;  // room for a check mark
constexpr int kTextRight = 24;
constexpr int kSeparatorHeight = 7;
constexpr int kMinimumWidth = 110;

// Without a font the text counts as 13 pixels high, which makes a row 22.
int ItemHeight() {
    XftFont* font = UiFont();
    int fontHeight = font != nullptr ? font->ascent + font->descent : 13;
    return fontHeight + 9;
}

bool IsSeparator(const device::user::MenuItem& item) { return (item.flags & MF_SEPARATOR) != 0; }

// A pointer grab can fail for a moment while another client still holds one.
bool GrabInput(Window window) {
    Display* display = Conn().display;
    // Tries up to 50 times, 10 ms apart, so the calling thread can block for about half a second
    // before giving up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // With owner_events False, pointer events are reported relative to this window wherever
        // the pointer is, so a click elsewhere still reaches Handle.
        int pointer = XGrabPointer(display, window, False,
                                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (pointer == GrabSuccess) {
            XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            return true;
        }
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

}  // namespace

// Example: with a work area from 0 to 1040, an anchor at y 1060 and height 200, the menu would end
// at 1260, so it flips to 860 and is then moved up to 840.
POINT PlaceMenu(POINT anchor, UINT flags, int width, int height, const RECT& area) {
    // Reckoned in 64 bits: no anchor, size or area makes the sums overflow.
    long long ax = anchor.x, ay = anchor.y, w = width, h = height;
    long long x = ax;
    if (flags & TPM_RIGHTALIGN) {
        x -= w;
    } else if (flags & TPM_CENTERALIGN) {
        x -= w / 2;
    }
    long long y = ay;
    if (flags & TPM_BOTTOMALIGN) {
        y -= h;
    } else if (flags & TPM_VCENTERALIGN) {
        y -= h / 2;
    }
    // Flip to the other side of the anchor before sliding along the edge.
    if (y + h > area.bottom && ay - h >= area.top) y = ay - h;
    // The opposite flip serves bottom or centre alignment near the top: anchor 50 and height 200
    // give -150, so the menu opens downwards from 50.
    if (y < area.top && ay + h <= area.bottom) y = ay;
    if (x + w > area.right && ax - w >= area.left) x = ax - w;
    if (x < area.left && ax + w <= area.right) x = ax;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A menu larger than the area is pinned to its left or top edge and runs over the
    // far one.
    x = std::clamp<long long>(x, area.left, std::max<long long>(area.left, area.right - w));
    y = std::clamp<long long>(y, area.top, std::max<long long>(area.top, area.bottom - h));
    return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

// Uses the same height and minimum width as the constructor; separators and long texts are not
// accounted for.
void MenuItemMetrics(int* width, int* height) {
    *width = kMinimumWidth;
    *height = ItemHeight();
}

PopupMenu::PopupMenu(std::vector<device::user::MenuItem> items, POINT anchor, UINT flags)
    : items_(std::move(items)) {
    // Separators at either end, or next to each other, are not drawn.
    std::vector<device::user::MenuItem> tidy;
    // Leading and repeated separators are skipped here, trailing ones removed after the loop: "-,
    // A, -, -, B, -" becomes "A, -, B". This has to precede the layout, since rows are built from
    // the tidied list.
    for (const auto& item : items_) {
        if (IsSeparator(item) && (tidy.empty() || IsSeparator(tidy.back()))) continue;
        tidy.push_back(item);
    }
    while (!tidy.empty() && IsSeparator(tidy.back())) tidy.pop_back();
    items_ = std::move(tidy);

    XftFont* font = UiFont();
    int itemHeight = ItemHeight();
    // With 22-pixel items, "A, -, B" gets tops 3, 25 and 32, and the window is 54 + 2 + 1 = 57
    // high.
    int top = kBorder + kPadding;
    width_ = kMinimumWidth;
    for (const auto& item : items_) {
        int h = IsSeparator(item) ? kSeparatorHeight : itemHeight;
        rows_.push_back(Row{top, h});
        top += h;
        int mnemonic = -1;
        // The text is measured without its '&' marks, as it is drawn. A text 100 wide gives 28 +
        // 100 + 24 + 2 = 154; one up to 56 wide leaves the minimum of 110.
        width_ = std::max(width_, kTextLeft + TextWidth(font, StripMnemonic(item.text, &mnemonic)) +
                                      kTextRight + 2 * kBorder);
    }
    height_ = top + kPadding + kBorder;

    Connection& c = Conn();
    POINT at = PlaceMenu(anchor, flags, width_, height_, WorkArea());
    XSetWindowAttributes attributes{};
    // Keeps the window manager from placing or decorating the window, so the computed position
    // holds.
    attributes.override_redirect = True;
    attributes.save_under = True;
    attributes.background_pixel = Colours().menuFace.pixel;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | LeaveWindowMask;
    window_ = XCreateWindow(
        c.display, c.root, at.x, at.y, static_cast<unsigned>(width_),
        static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
    Atom type = c.atoms.netWmWindowTypeMenu;
    // Xlib takes format 32 data as an array of longs, which is what an Atom is in memory.
    XChangeProperty(c.display, window_, c.atoms.netWmWindowType, 4 /* XA_ATOM */, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    XStoreName(c.display, window_, "menu");
    std::string names;
    for (const auto& item : items_) {
        if (!names.empty()) names += "|";
        names += IsSeparator(item) ? std::string("-") : device::Utf8FromWide(item.text);
    }
    device::Trace("x11", "menu \"%s\" at %d,%d size %dx%d", names.c_str(), at.x, at.y, width_,
                  height_);
}

PopupMenu::~PopupMenu() {
    Connection& c = Conn();
    if (c.lost) return;
    // Ungrabbing releases whatever grab this client holds, so it is done only if this menu took
    // one.
    if (grabbed_) {
        XUngrabPointer(c.display, CurrentTime);
        XUngrabKeyboard(c.display, CurrentTime);
    }
    XDestroyWindow(c.display, window_);
    Flush();
}

bool PopupMenu::Open() {
    Connection& c = Conn();
    if (items_.empty()) return false;
    // Mapping comes first because X refuses a pointer grab on a window that is not viewable.
    XMapRaised(c.display, window_);
    grabbed_ = GrabInput(window_);
    if (!grabbed_) {
        device::Trace("x11", "menu not shown: the pointer is held by another client");
        return false;
    }
    Paint();
    Flush();
    return true;
}

// Accepts any index, including the -1 of ItemAt and of an empty highlight, so callers need no
// range check of their own.
bool PopupMenu::Selectable(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    const auto& item = items_[static_cast<std::size_t>(index)];
    return !IsSeparator(item) && !(item.flags & (MF_GRAYED | MF_DISABLED));
}

// Rows are half-open: with a row from 3 to 25, y 24 hits it and y 25 hits the next. The padding
// gives -1, while a separator gives its index and is turned down by Selectable.
int PopupMenu::ItemAt(int x, int y) const {
    if (x < 0 || x >= width_) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (y >= rows_[i].top && y < rows_[i].top + rows_[i].height) return static_cast<int>(i);
    }
    return -1;
}

void PopupMenu::Highlight(int index) {
    if (!Selectable(index)) index = -1;
    // Pointer motion within one item ends here, without a repaint.
    if (index == highlighted_) return;
    highlighted_ = index;
    Paint();
    Flush();
}

void PopupMenu::Step(int direction) {
    int count = static_cast<int>(items_.size());
    int index = highlighted_;
    for (int tries = 0; tries < count; ++tries) {
        // With no highlight, down starts at the first item and up at the last. Adding count keeps
        // the remainder from going negative: from 0 up among 3 items, (0 - 1 + 3) % 3 is 2.
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        if (Selectable(index)) {
            Highlight(index);
            return;
        }
    }
}

PopupMenu::Outcome PopupMenu::Choose(int index) {
    // A separator or disabled item leaves the menu open instead of closing it.
    if (!Selectable(index)) return Outcome::Open;
    choice_ = items_[static_cast<std::size_t>(index)].id;
    return Outcome::Chosen;
}

PopupMenu::Outcome PopupMenu::Handle(XEvent& event) {
    switch (event.type) {
        case Expose:
            // Paint redraws the whole window, so only the last event of an expose series needs it.
            if (event.xexpose.count == 0) Paint();
            return Outcome::Open;
        case MotionNotify:
            Highlight(ItemAt(event.xmotion.x, event.xmotion.y));
            return Outcome::Open;
        case LeaveNotify:
            Highlight(-1);
            return Outcome::Open;
        case ButtonPress: {
            int x = event.xbutton.x, y = event.xbutton.y;
            // Coordinates left of or above the window are negative.
            if (x < 0 || y < 0 || x >= width_ || y >= height_) return Outcome::Cancelled;
            Highlight(ItemAt(x, y));
            return Outcome::Open;
        }
        // The choice is made on release, so the pointer can be dragged to another item after the
        // press.
        case ButtonRelease:
            // The release of the click that opened the menu lands outside it and is ignored.
            return Choose(ItemAt(event.xbutton.x, event.xbutton.y));
        case KeyPress: {
            // Index 0 is the unshifted symbol, so Shift makes no difference.
            KeySym symbol = XLookupKeysym(&event.xkey, 0);
            switch (symbol) {
                case XK_Escape:
                    return Outcome::Cancelled;
                case XK_Up:
                case XK_KP_Up:
                    Step(-1);
                    return Outcome::Open;
                case XK_Down:
                case XK_KP_Down:
                    Step(1);
                    return Outcome::Open;
                case XK_Return:
                case XK_KP_Enter:
                case XK_space:
                    return Choose(highlighted_);
                default:
                    break;
            }
            // A letter chooses the item it is the mnemonic of.
            if (symbol < 0x20 || symbol > 0x7E) return Outcome::Open;
            // Keysyms in this range equal their character codes, which allows comparing them with
            // the text.
            auto typed = static_cast<char16_t>(std::towlower(static_cast<wint_t>(symbol)));
            for (std::size_t i = 0; i < items_.size(); ++i) {
                int mnemonic = -1;
                std::u16string text = StripMnemonic(items_[i].text, &mnemonic);
                if (mnemonic >= 0 && std::towlower(static_cast<wint_t>(
                                         text[static_cast<std::size_t>(mnemonic)])) == typed) {
                    // The first match ends the search; if it is disabled, the menu stays open.
                    return Choose(static_cast<int>(i));
                }
            }
            return Outcome::Open;
        }
        default:
            return Outcome::Open;
    }
}

void PopupMenu::Paint() {
    if (Conn().lost) return;
    const Palette& p = Colours();
    XftFont* font = UiFont();
    Canvas canvas(window_);
    canvas.Fill(0, 0, width_, height_, p.menuFace);
    canvas.Frame(0, 0, width_, height_, p.menuBorder);
    int ascent = font != nullptr ? font->ascent : 10;
    int fontHeight = font != nullptr ? font->ascent + font->descent : 13;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        const Row& row = rows_[i];
        if (IsSeparator(item)) {
            canvas.Fill(kBorder + 4, row.top + row.height / 2, width_ - 2 * kBorder - 8, 1,
                        p.separator);
            continue;
        }
        if (static_cast<int>(i) == highlighted_) {
            canvas.Fill(kBorder + 2, row.top, width_ - 2 * kBorder - 4, row.height,
                        p.menuHighlight);
            canvas.Frame(kBorder + 2, row.top, width_ - 2 * kBorder - 4, row.height,
                         p.menuHighlightBorder);
        }
        bool enabled = Selectable(static_cast<int>(i));
        const XftColor& colour = enabled ? p.text : p.grayText;
        // Centres the text in the row: top 3, height 22, font height 13 and ascent 10 give 3 + 4 +
        // 10 = 17.
        int baseline = row.top + (row.height - fontHeight) / 2 + ascent;
        if (item.flags & MF_CHECKED) canvas.Text(font, colour, 10, baseline, u"\u2713");
        int mnemonic = -1;
        std::u16string text = StripMnemonic(item.text, &mnemonic);
        canvas.Text(font, colour, kTextLeft, baseline, text);
        if (mnemonic >= 0) {
            // The underline starts after the measured prefix: for "Save &As" the index is 5, so it
            // is offset by the width of "Save " and is as wide as "A".
            int before = TextWidth(font, text.substr(0, static_cast<std::size_t>(mnemonic)));
            int glyph = TextWidth(font, text.substr(static_cast<std::size_t>(mnemonic), 1));
            canvas.Fill(kTextLeft + before, baseline + 2, glyph, 1, colour);
        }
    }
}

}  // namespace device::x11
