// The control window's reactions, one row per message of its dialog procedure.
#include <gtest/gtest.h>

#include <cctype>

#include "resource.h"
#include "shell_fixture.h"

namespace {

// Sends single messages straight to ControlDlgProc and checks the answer and the effect of each. A
// row sets the window's visibility, makes the call, drains the queue and then compares the
// window's state and the counts of About boxes and tray menus. The tests after the table cover
// what one call cannot show: the order of events at destruction, what initialisation sets up,
// which window is in front, and where the focus starts. They share the fixture's window and the
// log behind orv_test::Record().
enum class After { Hidden, Visible, Destroyed };

// result is the dialog procedure's answer: 1 means handled, 0 leaves the message to the default
// handling. after, aboutBoxes and menus describe the state once the queue is empty, so a row that
// opens nothing must leave both counts at 0.
struct Row {
    const char* name;
    bool visibleBefore;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    INT_PTR result;
    After after;
    int aboutBoxes;
    size_t menus;
};

// The near misses fix how wParam is compared. WM_COMMAND uses the low word: MAKEWPARAM(32769, 1)
// is 0x18001 and still means 32769. Minimise ignores the low four bits: 0xF022 counts as
// SC_MINIMIZE, 0xF020. About in the system menu needs the full value: 40000, 40002 and 40003 all
// become 0x9C40 under that mask, and 0x10000 + 40002 has 40002 as its low word, yet only 40002
// itself opens the box.
const Row kRows[] = {
    {"Hide button hides", true, WM_COMMAND, 1, 0, 1, After::Hidden, 0, 0},
    {"Hide button while hidden stays hidden", false, WM_COMMAND, 1, 0, 1, After::Hidden, 0, 0},
    {"menu Show restores", false, WM_COMMAND, 32769, 0, 1, After::Visible, 0, 0},
    {"menu Hide hides", true, WM_COMMAND, 32770, 0, 1, After::Hidden, 0, 0},
    {"menu Exit destroys", false, WM_COMMAND, 32771, 0, 1, After::Destroyed, 0, 0},
    {"Exit button destroys", true, WM_COMMAND, 2, 0, 1, After::Destroyed, 0, 0},
    {"command 40002 opens About", true, WM_COMMAND, 40002, 0, 1, After::Visible, 1, 0},
    {"notification code in high word ignored", false, WM_COMMAND, MAKEWPARAM(32769, 1), 0, 1,
     After::Visible, 0, 0},
    {"unknown command handled, nothing done", true, WM_COMMAND, 12345, 0, 1, After::Visible, 0, 0},
    {"minimise hides", true, WM_SYSCOMMAND, SC_MINIMIZE, 0, 1, After::Hidden, 0, 0},
    {"minimise with low bits hides", true, WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0, 1, After::Hidden, 0,
     0},
    {"system command 40002 opens About", true, WM_SYSCOMMAND, 40002, 0, 0, After::Visible, 1, 0},
    {"system command 40003 does not", true, WM_SYSCOMMAND, 40003, 0, 0, After::Visible, 0, 0},
    {"system command 40002 with high bits does not", true, WM_SYSCOMMAND, 0x10000 + 40002, 0, 0,
     After::Visible, 0, 0},
    {"system command 40000 does not", true, WM_SYSCOMMAND, 40000, 0, 0, After::Visible, 0, 0},
    {"other system command", true, WM_SYSCOMMAND, SC_MOVE, 0, 0, After::Visible, 0, 0},
    {"tray double-click restores", false, WM_APP, 1, WM_LBUTTONDBLCLK, 0, After::Visible, 0, 0},
    {"tray double-click while visible", true, WM_APP, 1, WM_LBUTTONDBLCLK, 0, After::Visible, 0, 0},
    {"tray right button opens menu", false, WM_APP, 1, WM_RBUTTONDOWN, 0, After::Hidden, 0, 1},
    {"tray context menu opens menu", true, WM_APP, 1, WM_CONTEXTMENU, 0, After::Visible, 0, 1},
    {"tray right button up does nothing", true, WM_APP, 1, WM_RBUTTONUP, 0, After::Visible, 0, 0},
    {"tray left click does nothing", false, WM_APP, 1, WM_LBUTTONDOWN, 0, After::Hidden, 0, 0},
    {"close request destroys", true, WM_CLOSE, 0, 0, 0, After::Destroyed, 0, 0},
    {"other message", true, WM_USER + 7, 0, 0, 0, After::Visible, 0, 0},
};

class ControlDlgProcRows : public ShellTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ControlDlgProcRows, ResultAndEffect) {
    const Row& row = GetParam();
    // Must come before the call: an About box is modal, so without an answer prepared for it
    // ControlDlgProc would not return in the rows that open one.
    CloseAboutBoxesWith(IDOK);
    ShowWindow(window, row.visibleBefore ? SW_RESTORE : SW_HIDE);
    INT_PTR result = ControlDlgProc(window, row.message, row.wParam, row.lParam);
    // Lets messages that the call left in the queue take effect before the window is examined.
    orv_test::PumpMessages();
    EXPECT_EQ(result, row.result);
    switch (row.after) {
        case After::Destroyed:
            EXPECT_FALSE(IsWindow(window));
            break;
        case After::Hidden:
            EXPECT_TRUE(IsWindow(window));
            EXPECT_FALSE(IsWindowVisible(window));
            break;
        case After::Visible:
            EXPECT_TRUE(IsWindow(window));
            EXPECT_TRUE(IsWindowVisible(window));
            // A minimised window still counts as visible, so this is asked separately.
            EXPECT_FALSE(IsIconic(window));
            break;
    }
    EXPECT_EQ(aboutOpened, row.aboutBoxes);
    EXPECT_EQ(orv_test::Record().menus.size(), row.menus);
}

INSTANTIATE_TEST_SUITE_P(Messages, ControlDlgProcRows, ::testing::ValuesIn(kRows),
                         [](const auto& row) {
                             // Test names may hold only letters, digits and underscores, so "Hide
                             // button hides" becomes Hide_button_hides. Two row names that differ
                             // only in punctuation would collide. The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* p = row.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST_F(ShellTest, DestructionDeletesTheIconBeforeTheQuitMessage) {
    // Drops what was logged before this point, so that the comparison below sees the destruction
    // alone.
    orv_test::Record().events.clear();
    device::user::InputCloseRequest(window);
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0)) DispatchMessageW(&msg);
    // Reached only after GetMessageW has returned 0 for WM_QUIT; a "delete" that stands before
    // this entry therefore happened before the quit message was taken.
    orv_test::Record().events.push_back("quit");
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(orv_test::Record().events, (std::vector<std::string>{"delete", "quit"}));
    EXPECT_TRUE(device::user::QueryTrayIcons().empty());
    EXPECT_EQ(TrayIconRecord.uFlags, 0u);
}

TEST_F(ShellTest, InitialisationAddsAboutToTheSystemMenuAndSetsSmallIcons) {
    auto items = device::user::QueryMenu(GetSystemMenu(window, FALSE));
    ASSERT_GE(items.size(), 2u);
    // About is the last item and the separator stands just before it, hence the need for at least
    // two items.
    EXPECT_EQ(items[items.size() - 2].flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(items.back().id, 40002u);
    EXPECT_EQ(device::Utf8FromWide(items.back().text), "About");
    // Both icons are the same 16 x 16 image.
    HICON big = static_cast<HICON>(SendMessageW(window, WM_SETICON, ICON_BIG, 0));
    // WM_SETICON returns the icon it replaces, so sending 0 reads the icon and also takes it off
    // the window.
    HICON small = static_cast<HICON>(SendMessageW(window, WM_SETICON, ICON_SMALL, 0));
    EXPECT_NE(big, 0u);
    EXPECT_EQ(big, small);
    device::user::IconImage image;
    ASSERT_TRUE(device::user::QueryIcon(big, &image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
}

// Restoring a window that is already shown brings it to the front again; while the About box
// it owns is open, the About box comes to the front instead.
TEST_F(ShellTest, DoubleClickWhileShownBringsTheWindowToTheFront) {
    ShowWindow(window, SW_RESTORE);
    HRSRC found = FindResourceW(ModuleHandle, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG);
    auto dialogTemplate =
        static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(ModuleHandle, found)));
    // A second About dialog without an owner serves as a plain rival for the foreground: it
    // neither disables the control window nor is tied to it, unlike the box opened through
    // OpenAboutBox below.
    HWND other = CreateDialogIndirectParamW(ModuleHandle, dialogTemplate, 0, AboutDlgProc, 0);
    ASSERT_NE(other, 0u);
    ShowWindow(other, SW_SHOWNORMAL);
    ASSERT_EQ(GetForegroundWindow(), other);
    ControlDlgProc(window, WM_APP, 1, WM_LBUTTONDBLCLK);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_TRUE(IsWindowVisible(window));
    DestroyWindow(other);

    HWND about = 0;
    orv_test::Record().onDialogShown = [&](HWND dialog) {
        if (!IsAboutBox(dialog)) return;
        about = dialog;
        // Asks for the control window in front in both ways, directly and by the double-click,
        // while the box it owns is open.
        SetForegroundWindow(window);
        ControlDlgProc(window, WM_APP, 1, WM_LBUTTONDBLCLK);
        EXPECT_EQ(GetForegroundWindow(), about) << "the modal About box stays in front";
        // Posted, not sent, so that the box ends from its own loop after the hook has returned.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    OpenAboutBox(window);
    EXPECT_NE(about, 0u);
}

TEST_F(ShellTest, FocusStartsOnTheHideButton) {
    ShowWindow(window, SW_RESTORE);
    EXPECT_EQ(GetFocus(), GetDlgItem(window, IDOK));
}

}  // namespace
