// The display-independent rules of the X11 presenter: where menus go (clear of the panels), what
// makes a double-click, how icons are scaled, how mnemonic marks are read.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "win_user.h"
#include "x11/paint.h"
#include "x11/popup_menu.h"
#include "x11/tray_icons.h"
#include "x11/work_area.h"

namespace {

using device::x11::IsDoubleClick;
using device::x11::PlaceMenu;

// Each area in these tests is half-open: right and bottom are the first coordinates outside it. A
// menu 100 wide may therefore start at x = 700 and no further, since 700 + 100 = 800.
constexpr RECT kScreen{0, 0, 800, 600};

// The flags say which part of the 100 by 50 menu lies at the anchor, and each axis is settled on
// its own. Bottom alignment at y = 300 gives 300 - 50 = 250. If that side has no room, the menu
// flips to the other side of the anchor: at x = 790 it would end at 890, so it starts at 790 - 100
// = 690.
TEST(PlaceMenu, FollowsTheFlagsAndStaysOnTheScreen) {
    struct Case {
        const char* what;
        POINT anchor;
        UINT flags;
        POINT expected;
    } cases[] = {
        {"bottom-left corner at the cursor", {300, 300}, TPM_BOTTOMALIGN, {300, 250}},
        {"top-left corner at the cursor", {300, 300}, TPM_TOPALIGN, {300, 300}},
        {"right-aligned", {300, 300}, TPM_RIGHTALIGN, {200, 300}},
        {"centred both ways", {300, 300}, TPM_CENTERALIGN | TPM_VCENTERALIGN, {250, 275}},
        {"tray at the bottom right: flipped left", {790, 590}, TPM_BOTTOMALIGN, {690, 540}},
        {"too close to the top: flipped below", {300, 20}, TPM_BOTTOMALIGN, {300, 20}},
        {"too close to the bottom: flipped above", {300, 580}, TPM_TOPALIGN, {300, 530}},
        {"no room either side: slides along", {30, 30}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINT placed = PlaceMenu(c.anchor, c.flags, 100, 50, kScreen);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
    }
}

// A 900 by 700 menu fits on neither side of the anchor and cannot slide into an 800 by 600 screen.
// Its top-left corner wins, so the first items stay visible and the overflow goes off the right
// and bottom.
TEST(PlaceMenu, ABiggerMenuThanTheScreenStartsAtItsCorner) {
    POINT placed = PlaceMenu(POINT{400, 300}, TPM_BOTTOMALIGN, 900, 700, kScreen);
    EXPECT_EQ(placed.x, 0);
    EXPECT_EQ(placed.y, 0);
}

// The anchor may lie outside the area, as a tray icon in a panel does. When flipping does not help
// either, the menu slides to the nearest edge. With the top bar, 12 - 50 = -38 is too high and the
// flipped y = 12 is still under the bar, so y becomes 27. With the bottom panel, neither 540 nor
// 590 leaves 50 rows above 576, so y becomes 526. The two extreme anchors check that adding or
// subtracting the menu's size does not overflow an int.
TEST(PlaceMenu, StaysClearOfThePanelsAroundTheWorkArea) {
    struct Case {
        const char* what;
        RECT area;
        POINT anchor;
        POINT expected;
    } cases[] = {
        // A bottom-aligned tray menu opened from an icon in a bar at the top goes below it.
        {"a top bar of 27", {0, 27, 800, 600}, {700, 12}, {700, 27}},
        {"a bottom panel of 24", {0, 0, 800, 576}, {790, 590}, {690, 526}},
        {"a dock on the left", {48, 0, 800, 600}, {20, 300}, {48, 250}},
        {"a dock on the right", {0, 0, 752, 600}, {780, 300}, {652, 250}},
        {"an area smaller than the menu", {100, 100, 150, 120}, {300, 300}, {100, 100}},
        {"an anchor at the least int",
         {0, 0, 800, 600},
         {-2147483647 - 1, -2147483647 - 1},
         {0, 0}},
        {"an anchor at the most int", {0, 0, 800, 600}, {2147483647, 2147483647}, {700, 550}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINT placed = PlaceMenu(c.anchor, TPM_BOTTOMALIGN, 100, 50, c.area);
        EXPECT_EQ(placed.x, c.expected.x);
        EXPECT_EQ(placed.y, c.expected.y);
    }
}

// The result starts from the manager's work area, or from the whole screen if there is none, and
// is then cut by the struts. It is kept within the screen, and a result with no room left is
// dropped for the whole screen: struts of 400 at the top and 300 at the bottom would put the top
// edge at 400, below the bottom edge at 300.
TEST(AreaClearOf, TheWorkAreaLessEveryStrut) {
    using device::x11::AreaClearOf;
    using device::x11::Strut;
    struct Case {
        const char* what;
        std::optional<RECT> workArea;
        // A strut lists left, right, top, bottom, which is not the order of a RECT. So {0, 20, 30,
        // 40} gives right = 800 - 20 = 780, top = 30 and bottom = 600 - 40 = 560.
        std::vector<Strut> struts;
        RECT expected;
    } cases[] = {
        {"no window manager, no dock", std::nullopt, {}, {0, 0, 800, 600}},
        {"the manager's work area", RECT{0, 27, 800, 600}, {}, {0, 27, 800, 600}},
        {"docks on every edge", std::nullopt, {{10, 0, 0, 0}, {0, 20, 30, 40}}, {10, 30, 780, 560}},
        {"a dock the manager has not reckoned with",
         RECT{0, 27, 800, 600},
         {{0, 0, 0, 24}},
         {0, 27, 800, 576}},
        {"a work area beyond the screen", RECT{-100, -100, 2000, 2000}, {}, {0, 0, 800, 600}},
        {"struts that leave nothing", std::nullopt, {{0, 0, 400, 300}}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT area = AreaClearOf(kScreen, c.workArea, c.struts);
        EXPECT_EQ(area.left, c.expected.left);
        EXPECT_EQ(area.top, c.expected.top);
        EXPECT_EQ(area.right, c.expected.right);
        EXPECT_EQ(area.bottom, c.expected.bottom);
    }
}

// Both limits are inclusive: 500 ms between the presses, and 4 pixels either way. The X server's
// time is a 32-bit millisecond count that wraps, while Time can be a wider type, so the difference
// must be taken in 32 bits: 0x64 - 0xFFFFFF00 is 0x164, or 356 ms.
TEST(IsDoubleClick, UsesTheServerTimeAndDistance) {
    struct Case {
        const char* what;
        Time previous, now;
        int dx, dy;
        bool expected;
    } cases[] = {
        {"quick second press", 1000, 1080, 0, 0, true},
        {"exactly the double-click time", 1000, 1500, 0, 0, true},
        {"just too slow", 1000, 1501, 0, 0, false},
        {"server time wrapped", 0xFFFFFF00u, 0x64, 0, 0, true},
        {"moved a little", 1000, 1100, 4, -4, true},
        {"moved too far", 1000, 1100, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsDoubleClick(c.previous, c.now, c.dx, c.dy), c.expected);
    }
}

// Pixels are 0xAARRGGBB, row after row from the top, with the colour not multiplied by alpha.
device::user::IconImage Image(int width, int height, std::vector<std::uint32_t> pixels) {
    return device::user::IconImage{width, height, std::move(pixels)};
}

// Colour has to be weighted by alpha when pixels are blended. A plain mean of opaque red and
// transparent black would halve the red as well as the alpha, and show as a dark edge.
TEST(ScaleImage, GrowingKeepsTheColourOfOpaquePixelsAtTransparentEdges) {
    // A red pixel beside transparent black ones: no dark fringe may appear.
    auto scaled = device::x11::ScaleImage(Image(2, 1, {0xFFFF0000u, 0x00000000u}), 8, 4);
    ASSERT_EQ(scaled.pixels.size(), 32u);
    for (std::uint32_t pixel : scaled.pixels) {
        // A fully transparent pixel shows no colour, so its colour bits are left free.
        if ((pixel >> 24) == 0) continue;
        EXPECT_EQ(pixel & 0x00FFFFFFu, 0x00FF0000u) << std::hex << pixel;
    }
    EXPECT_EQ(scaled.pixels[0], 0xFFFF0000u);
    // Index 7 is the last pixel of the first row of eight, on the transparent side.
    EXPECT_EQ(scaled.pixels[7] >> 24, 0u);
}

// Two of the four pixels are opaque, so alpha is (255 + 0 + 0 + 255) / 4 = 127.5, rounded to 128.
// The colour stays pure white because the transparent pixels carry no weight in it.
TEST(ScaleImage, ShrinkingAveragesCoverage) {
    auto scaled = device::x11::ScaleImage(
        Image(2, 2, {0xFFFFFFFFu, 0x00000000u, 0x00000000u, 0xFFFFFFFFu}), 1, 1);
    ASSERT_EQ(scaled.pixels.size(), 1u);
    EXPECT_EQ(scaled.pixels[0] >> 24, 128u);
    EXPECT_EQ(scaled.pixels[0] & 0x00FFFFFFu, 0x00FFFFFFu);
}

// The requested 16 by 16 does not produce blank pixels, so a caller cannot count on width times
// height entries.
TEST(ScaleImage, AnEmptyImageStaysEmpty) {
    EXPECT_TRUE(device::x11::ScaleImage(device::user::IconImage{}, 16, 16).pixels.empty());
}

TEST(StripMnemonic, ReadsTheMarks) {
    struct Case {
        const char16_t* text;
        const char16_t* shown;
        // Index of the marked character in the shown text, not in the source text, or -1 for no
        // mark. A doubled "&" is a literal one and a trailing "&" marks nothing, so both give -1.
        int mnemonic;
    } cases[] = {
        {u"Show", u"Show", -1}, {u"&Show", u"Show", 0},   {u"E&xit", u"Exit", 1},
        {u"A&&B", u"A&B", -1},  {u"Tail&", u"Tail&", -1},
    };
    for (const Case& c : cases) {
        // No case expects -2, so the check fails if StripMnemonic leaves the output unwritten.
        int mnemonic = -2;
        EXPECT_EQ(device::x11::StripMnemonic(c.text, &mnemonic), c.shown);
        EXPECT_EQ(mnemonic, c.mnemonic);
    }
}

// A larger image is preferred because shrinking keeps more detail than growing: a slot of 22 takes
// 32 rather than 16. Only a slot beyond the largest size, such as 64, has to grow an image.
TEST(FittingImage, TheSmallestSizeThatCoversTheSlotElseTheLargest) {
    using device::user::IconImage;
    const std::vector<IconImage> sizes = {{16, 16, {}}, {32, 32, {}}, {48, 48, {}}};
    // Its width of 8 matches none of the sizes, so a wrongly chosen fallback shows up in the
    // result.
    const IconImage fallback{8, 8, {}};
    struct Case {
        int side;
        int expected;
    } cases[] = {{16, 16}, {12, 16}, {22, 32}, {24, 32}, {32, 32}, {33, 48}, {64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(device::x11::FittingImage(sizes, fallback, c.side).width, c.expected);
    }
    EXPECT_EQ(device::x11::FittingImage({}, fallback, 24).width, 8);  // an icon of no group
}

}  // namespace
