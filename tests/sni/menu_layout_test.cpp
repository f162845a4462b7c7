// The program's menu as dbusmenu lays it out, and icons as item pixmaps.
#include "sni/menu_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "sni/icon_pixmaps.h"
#include "win_user.h"

namespace {

using device::user::MenuItem;

// Sinks the floating reference of a new GVariant, so the unref below frees it. GLib annotates
// types inside nested variants even when told not to, hence @av [] for an item's children but a
// plain [] for the root's.
std::string Printed(GVariant* value) {
    g_variant_ref_sink(value);
    gchar* text = g_variant_print(value, FALSE);
    std::string printed = text;
    g_free(text);
    g_variant_unref(value);
    return printed;
}

// A single & before a character becomes _, && becomes one plain &, and an underscore in the text
// is doubled so that it is not read as a mnemonic. An & at the end stays. The last case also
// covers UTF-16 to UTF-8: U+00FC becomes the bytes c3 bc.
TEST(MenuLabel, MnemonicsBecomeUnderscores) {
    struct Case {
        std::u16string text;
        std::string label;
    } cases[] = {
        {u"Exit", "Exit"},
        {u"&Show", "_Show"},
        {u"Save && Quit", "Save & Quit"},
        {u"snake_case", "snake__case"},
        {u"E&xit", "E_xit"},
        {u"end&", "end&"},
        {u"Gr\u00fc&n", "Gr\xc3\xbc_n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        EXPECT_EQ(device::sni::MenuLabel(c.text), c.label);
    }
}

// Items are addressed by position, not by command: 40001 is item 1, the separator takes 2, and
// 40003 is item 3.
const std::vector<MenuItem> kMenu = {
    {MF_STRING, 40001, u"&Show"},
    {MF_SEPARATOR, 0, u""},
    {MF_STRING | MF_GRAYED | MF_CHECKED, 40003, u"Exit"},
};

TEST(MenuLayout, RootHoldsTheItemsInOrderNumberedFromOne) {
    // Depth -1 asks for the whole tree, an empty name list for every property. Item 3 is both
    // grayed and checked, so it shows both effects at once.
    EXPECT_EQ(Printed(device::sni::MenuLayout(kMenu, 0, -1, {})),
              "(0, {'children-display': <'submenu'>}, "
              "[<(1, {'label': <'_Show'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
              "<(2, {'type': <'separator'>}, @av [])>, "
              "<(3, {'label': <'Exit'>, 'enabled': <false>, 'visible': <true>, "
              "'toggle-type': <'checkmark'>, 'toggle-state': <1>}, @av [])>])");
}

TEST(MenuLayout, DepthNamesAndUnknownItems) {
    // Depth 0 keeps the item itself but leaves its child list empty.
    EXPECT_EQ(Printed(device::sni::MenuLayout(kMenu, 0, 0, {})),
              "(0, {'children-display': <'submenu'>}, [])");
    EXPECT_EQ(Printed(device::sni::MenuLayout(kMenu, 3, -1, {"label"})),
              "(3, {'label': <'Exit'>}, [])");
    EXPECT_EQ(device::sni::MenuLayout(kMenu, 4, -1, {}), nullptr);
    EXPECT_EQ(device::sni::MenuLayout(kMenu, -1, -1, {}), nullptr);
}

TEST(MenuLayout, OnlyItemsArePickable) {
    EXPECT_FALSE(device::sni::IsPickable(kMenu, 0));  // the root
    EXPECT_TRUE(device::sni::IsPickable(kMenu, 1));
    EXPECT_FALSE(device::sni::IsPickable(kMenu, 2));  // the separator
    // Item 3 is grayed and still pickable here; it is ClickedCommand that answers 0 for a grayed
    // item.
    EXPECT_TRUE(device::sni::IsPickable(kMenu, 3));
    EXPECT_FALSE(device::sni::IsPickable(kMenu, 4));
}

TEST(MenuLayout, GrayedAndDisabledItemsAreShownDisabledAndAClickOnThemPicksNothing) {
    const std::vector<MenuItem> menu = {
        {MF_STRING, 40001, u"Show"},
        {MF_SEPARATOR, 0, u""},
        {MF_STRING | MF_GRAYED, 40003, u"Exit"},
        {MF_STRING | MF_DISABLED, 40004, u"About"},
    };
    EXPECT_EQ(Printed(device::sni::MenuLayout(menu, 4, 0, {"enabled"})),
              "(4, {'enabled': <false>}, [])");
    // Command 0 means nothing was picked; 5 and -1 are numbers this menu does not have.
    struct Case {
        int id;
        UINT command;
    } cases[] = {{0, 0}, {1, 40001}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(device::sni::ClickedCommand(menu, c.id), c.command);
    }
}

// Items are matched by position. The first array holds properties that are new or changed, the
// second the names of those that are gone: unchecking item 2 removes both toggle properties
// instead of setting a state of 0. An item that only one menu has is not mentioned.
TEST(PropertiesUpdate, TellsWhatChangedAndWhatWentForTheItemsBothMenusHave) {
    const std::vector<MenuItem> before = {
        {MF_STRING, 40001, u"&Show"},
        {MF_STRING | MF_CHECKED, 40002, u"Log"},
        {MF_STRING, 40003, u"Exit"},
    };
    struct Case {
        const char* what;
        std::vector<MenuItem> after;
        const char* update;  // null: nothing to tell
    } cases[] = {
        {"the same menu", before, nullptr},
        {"a new label",
         {{MF_STRING, 40001, u"&Hide"}, before[1], before[2]},
         "([(1, {'label': <'_Hide'>})], [])"},
        {"grayed and unchecked",
         {before[0], {MF_STRING | MF_GRAYED, 40002, u"Log"}, before[2]},
         "([(2, {'enabled': <false>})], [(2, ['toggle-type', 'toggle-state'])])"},
        {"checked",
         {{MF_STRING | MF_CHECKED, 40001, u"&Show"}, before[1], before[2]},
         "([(1, {'toggle-type': <'checkmark'>, 'toggle-state': <1>})], [])"},
        {"an item became a separator",
         {before[0], before[1], {MF_SEPARATOR, 0, u""}},
         "([(3, {'type': <'separator'>})], [(3, ['label', 'enabled', 'visible'])])"},
        {"an item more, the others unchanged",
         {before[0], before[1], before[2], before[2]},
         nullptr},
        {"an item fewer, the first relabelled",
         {{MF_STRING, 40001, u"Hide"}},
         "([(1, {'label': <'Hide'>})], [])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GVariant* update = device::sni::PropertiesUpdate(before, c.after);
        if (c.update == nullptr) {
            EXPECT_EQ(update, nullptr);
        } else {
            // Ends the test on null, before Printed would be handed it.
            ASSERT_NE(update, nullptr);
            EXPECT_EQ(Printed(update), c.update);
        }
    }
}

// Each pixel goes out highest byte first: 0x80FF0102 becomes 80 ff 01 02. The icon's own image is
// used only when the list of sizes is empty.
TEST(IconPixmaps, EverySizeInNetworkByteOrder) {
    device::user::TrayIconState icon;
    icon.hasImage = true;
    icon.image = {1, 1, {0x11223344u}};
    icon.sizes = {{1, 1, {0x80FF0102u}}, {2, 1, {0xFF000000u, 0x00FFFFFFu}}};
    EXPECT_EQ(Printed(device::sni::IconPixmaps(icon)),
              "[(1, 1, [0x80, 0xff, 0x01, 0x02]), "
              "(2, 1, [0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff])]");
    icon.sizes.clear();  // an icon from no group: its own image
    EXPECT_EQ(Printed(device::sni::IconPixmaps(icon)), "[(1, 1, [0x11, 0x22, 0x33, 0x44])]");
    icon.hasImage = false;
    EXPECT_EQ(Printed(device::sni::IconPixmaps(icon)), "[]");
}

}  // namespace
