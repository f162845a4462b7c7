// The tray menu: its two items by the window's visibility, its place at the cursor, and what
// choosing an item does once the tracking call has returned.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

struct MenuRow {
    const char* name;
    bool visibleBefore;
    UINT choice;
    UINT firstId;
    const char* firstText;
    bool visibleAfter;
    bool destroyed;
};

const MenuRow kMenuRows[] = {
    {"hidden_offers_Show", false, 0, 32769, "Show", false, false},
    {"visible_offers_Hide", true, 0, 32770, "Hide", true, false},
    {"Show_chosen", false, 32769, 32769, "Show", true, false},
    {"Hide_chosen", true, 32770, 32770, "Hide", false, false},
    {"Exit_chosen_while_hidden", false, 32771, 32769, "Show", false, true},
    {"Exit_chosen_while_visible", true, 32771, 32770, "Hide", false, true},
};

class TrayMenuRows : public ShellTest, public ::testing::WithParamInterface<MenuRow> {};

TEST_P(TrayMenuRows, ItemsAndChoice) {
    const MenuRow& row = GetParam();
    ShowWindow(window, row.visibleBefore ? SW_RESTORE : SW_HIDE);
    orv_test::Record().menuAnswer = row.choice;
    orv_test::Record().events.clear();
    ShowTrayMenu(window);
    ASSERT_EQ(orv_test::Record().menus.size(), 1u);
    const auto& items = orv_test::Record().menus[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, row.firstId);
    EXPECT_EQ(device::Utf8FromWide(items[0].text), row.firstText);
    EXPECT_EQ(items[1].id, 32771u);
    EXPECT_EQ(device::Utf8FromWide(items[1].text), "Exit");
    // The choice arrives as a command after the tracking call returned, and the menu is gone.
    EXPECT_EQ(IsWindowVisible(window) != FALSE, row.visibleBefore);
    EXPECT_EQ(GetMenuItemCount(orv_test::Record().menus[0].menu), -1);
    bool running = orv_test::PumpMessages();
    EXPECT_EQ(IsWindow(window) == FALSE, row.destroyed);
    if (row.destroyed) {
        EXPECT_FALSE(running) << "the quit message follows the end of the control window";
        EXPECT_EQ(orv_test::Record().events, (std::vector<std::string>{"delete", "quit"}));
    } else {
        EXPECT_EQ(IsWindowVisible(window) != FALSE, row.visibleAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Menu, TrayMenuRows, ::testing::ValuesIn(kMenuRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShellTest, TrayMenuOpensWithItsBottomLeftCornerAtTheCursor) {
    device::user::InputCursorMoved(POINT{300, 200});
    device::user::InputTrayMouse(window, 1, WM_RBUTTONDOWN);
    orv_test::PumpMessages();
    ASSERT_EQ(orv_test::Record().menus.size(), 1u);
    const auto& menu = orv_test::Record().menus[0];
    EXPECT_EQ(menu.owner, window);
    EXPECT_EQ(menu.flags, TPM_BOTTOMALIGN);
    EXPECT_EQ(menu.anchor.x, 300);
    EXPECT_EQ(menu.anchor.y, 200);
    EXPECT_EQ(menu.rect.left, 300);
    EXPECT_EQ(menu.rect.bottom, 200);
    EXPECT_EQ(orv_test::Record().foregroundAtMenu, window);
}

TEST_F(ShellTest, TrayInputReachesTheWindowAsTheCallbackMessage) {
    ShowWindow(window, SW_HIDE);
    device::user::InputTrayMouse(window, 1, WM_LBUTTONDBLCLK);
    orv_test::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(window));
    // Input for an icon the window does not have is dropped.
    ShowWindow(window, SW_HIDE);
    device::user::InputTrayMouse(window, 2, WM_LBUTTONDBLCLK);
    orv_test::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
