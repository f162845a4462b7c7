// The window manager core's own contracts that the shell leans on: pop-up menu placement,
// the notification area's record keeping, and refusal of malformed dialog templates.
#include <gtest/gtest.h>

#include <cstring>

#include "resource.h"
#include "shell_fixture.h"

namespace {

struct PlacementRow {
    const char* name;
    UINT flags;
    POINT at;
    RECT expected;  // for two items of 120 x 20 on a 640 x 480 screen
};

const PlacementRow kPlacements[] = {
    {"top_left", TPM_LEFTALIGN | TPM_TOPALIGN, {100, 100}, {100, 100, 220, 140}},
    {"bottom_left", TPM_BOTTOMALIGN, {100, 100}, {100, 60, 220, 100}},
    {"right", TPM_RIGHTALIGN, {300, 100}, {180, 100, 300, 140}},
    {"centre", TPM_CENTERALIGN | TPM_VCENTERALIGN, {300, 100}, {240, 80, 360, 120}},
    {"bottom_left_at_the_top_edge_moves_in", TPM_BOTTOMALIGN, {10, 5}, {10, 0, 130, 40}},
    {"past_the_right_edge_moves_in", TPM_LEFTALIGN, {600, 100}, {520, 100, 640, 140}},
};

class MenuPlacement : public ShellTest, public ::testing::WithParamInterface<PlacementRow> {};

TEST_P(MenuPlacement, FollowsTheAlignmentFlagsAndStaysOnTheScreen) {
    const PlacementRow& row = GetParam();
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, 0u);
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_STRING, 2, u"Two");
    EXPECT_TRUE(TrackPopupMenuEx(menu, row.flags, row.at.x, row.at.y, window, nullptr));
    ASSERT_EQ(orv_test::Record().menus.size(), 1u);
    const RECT& placed = orv_test::Record().menus[0].rect;
    EXPECT_EQ(placed.left, row.expected.left);
    EXPECT_EQ(placed.top, row.expected.top);
    EXPECT_EQ(placed.right, row.expected.right);
    EXPECT_EQ(placed.bottom, row.expected.bottom);
    DestroyMenu(menu);
}

INSTANTIATE_TEST_SUITE_P(Core, MenuPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShellTest, NotificationAreaKeepsOneIconPerWindowAndId) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 7;
    record.uFlags = NIF_MESSAGE | NIF_TIP;
    record.uCallbackMessage = WM_APP + 1;
    std::memcpy(record.szTip, u"First", sizeof u"First");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record)) << "a second add of the same icon";

    // A modification of the tip alone keeps the call-back message.
    record.uFlags = NIF_TIP;
    record.uCallbackMessage = 0;
    std::memcpy(record.szTip, u"Second", sizeof u"Second");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &record));
    device::user::TrayIconState icon;
    ASSERT_TRUE(device::user::NotificationAreaFind(window, 7, &icon));
    EXPECT_EQ(device::Utf8FromWide(icon.tip), "Second");
    EXPECT_EQ(icon.callbackMessage, WM_APP + 1);

    // A tip without a terminator is cut to the field's 63 characters.
    for (WCHAR& c : record.szTip) c = u'x';
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &record));
    ASSERT_TRUE(device::user::NotificationAreaFind(window, 7, &icon));
    EXPECT_EQ(icon.tip.size(), 63u);

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &record));

    record.cbSize = 88;  // a shorter record is not this platform's
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    record.cbSize = sizeof record;
    record.hWnd = 0x7FFF0000u;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record)) << "no such window";
}

TEST(WindowCore, MalformedTemplatesMakeNoWindow) {
    HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(IDD_CONTROL), RT_DIALOG);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(0, found)));
    const DWORD size = SizeofResource(0, found);
    device::user::DialogTemplate parsed;
    // Every cut short of the whole template is refused, never read past.
    for (DWORD cut = 0; cut < size - 2; ++cut) {
        EXPECT_FALSE(device::user::ParseDialogTemplate(bytes, cut, &parsed)) << cut;
    }
    EXPECT_TRUE(device::user::ParseDialogTemplate(bytes, size, &parsed));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateDialogIndirectParamW(0, nullptr, 0, ControlDlgProc, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
