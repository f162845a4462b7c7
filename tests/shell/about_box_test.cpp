// The About box: how it closes, its result, and the control window around it.
#include <gtest/gtest.h>

#include "resource.h"
#include "shell_fixture.h"

namespace {

// Runs the modal About box over the control window and checks how it ends and what it leaves
// behind. DialogBoxIndirectParamW does not return while the box is open, so each test acts from
// the onDialogShown hook, which runs inside the call. The rows pair one way of closing with the
// value the call must return. The other tests read the box's child windows and follow a quit
// message out to the caller's queue.
struct CloseRow {
    const char* name;
    void (*close)(HWND about);
    INT_PTR result;
};

const CloseRow kCloseRows[] = {
    {"caption_OK_button", [](HWND about) { device::user::InputCaptionOk(about); }, 1},
    {"cancel_command",
     [](HWND about) { PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); }, 2},
    {"close_request", [](HWND about) { device::user::InputCloseRequest(about); }, 2},
    {"Escape_key",
     [](HWND) {
         device::user::InputKey(VK_ESCAPE, true, 0x1B);
         device::user::InputKey(VK_ESCAPE, false, 0);
     },
     2},
    {"Enter_key",
     [](HWND) {
         device::user::InputKey(VK_RETURN, true, u'\r');
         device::user::InputKey(VK_RETURN, false, 0);
     },
     1},
};

class AboutBoxClose : public ShellTest, public ::testing::WithParamInterface<CloseRow> {};

// Asks for the owner's state twice: inside the hook, where it must be disabled, and after the
// call, where it must be enabled again.
TEST_P(AboutBoxClose, EndsWithItsResultAndGivesControlBack) {
    const CloseRow& row = GetParam();
    HWND about = 0;
    bool ownerEnabled = true;
    orv_test::Record().onDialogShown = [&](HWND dialog) {
        about = dialog;
        ownerEnabled = IsWindowEnabled(window) != FALSE;
        row.close(dialog);
    };
    // The box is opened from its template here, not through OpenAboutBox, so that the dialog's own
    // result can be compared: 1 is IDOK, 2 is IDCANCEL.
    auto dialogTemplate = static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(
        ModuleHandle, FindResourceW(ModuleHandle, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG))));
    ASSERT_NE(dialogTemplate, nullptr);
    INT_PTR result = DialogBoxIndirectParamW(ModuleHandle, dialogTemplate, window, AboutDlgProc, 0);
    EXPECT_EQ(result, row.result);
    EXPECT_NE(about, 0u);
    EXPECT_FALSE(ownerEnabled) << "the control window is disabled while the About box is open";
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(About, AboutBoxClose, ::testing::ValuesIn(kCloseRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShellTest, AboutBoxShowsTheIconAndTheTexts) {
    std::vector<std::string> texts;
    orv_test::Record().onDialogShown = [&](HWND dialog) {
        for (HWND child : device::user::ChildWindows(dialog)) {
            device::user::WindowState state;
            device::user::QueryWindow(child, &state);
            EXPECT_EQ(state.id, -1);
            // The icon control is left out, so that texts holds the two captions alone, in child
            // order.
            if ((state.style & SS_TYPEMASK) != SS_ICON) texts.push_back(WindowText(child));
        }
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    OpenAboutBox(window);
    EXPECT_EQ(texts, (std::vector<std::string>{"OrvLmServiceTool Version 1.0", "(C) 2026 Orvane"}));
    EXPECT_EQ(orv_test::Record().dialogsShown.size(), 1u);
}

TEST_F(ShellTest, QuitDuringTheAboutBoxEndsItAndReachesTheOuterLoop) {
    // The modal loop takes this WM_QUIT first; it has to post it again with the same code, 3, or
    // the outer loop would run on.
    orv_test::Record().onDialogShown = [&](HWND) { PostQuitMessage(3); };
    OpenAboutBox(window);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(IsWindowEnabled(window));
}

}  // namespace
