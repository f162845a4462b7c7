// The tool's message loop (WinMain) driven by scripted input, as a person would use it.
#include <gtest/gtest.h>

#include <functional>

#include "shell_fixture.h"
#include "winmain_entry.h"

namespace {

// Runs the whole tool through WinMain and plays user input from inside its message loop. The steps
// are handed to orv_test::Script before WinMain is called, since that call returns only when the
// tool ends. Input is given in one step and its effect checked in the next, so the loop can handle
// it in between. RunTool adds a final close request; the last two tests call WinMain themselves,
// because there the way the tool ends is what is tested. The control window's handle is taken from
// the tray icon record, which the start-up fills in.
HWND ControlWindow() { return TrayIconRecord.hWnd; }

// Control goes down before the key and up after it, so the key counts as pressed with Control
// held. The character is what the keyboard would deliver: Ctrl+Q gives 0x11, 17 for the 17th
// letter, and Ctrl+A gives 0x01.
void PressKey(UINT key, char16_t character, bool control) {
    if (control) device::user::InputKey(VK_CONTROL, true, 0);
    device::user::InputKey(key, true, character);
    device::user::InputKey(key, false, 0);
    if (control) device::user::InputKey(VK_CONTROL, false, 0);
}

// The presenter is installed anew for each test, before any script is set, and taken away again
// after WinMain has returned.
class MessageLoop : public ::testing::Test {
  protected:
    void SetUp() override { orv_test::InstallRecordingPresenter(); }
    void TearDown() override { device::user::SetPresenter(nullptr); }

    // Runs WinMain with the steps played from inside its loop, then a close request unless
    // the steps ended the tool themselves; returns WinMain's result.
    int RunTool(std::vector<std::function<void()>> steps) {
        // Without this last step a script that leaves the tool running would keep WinMain from
        // returning.
        steps.push_back([] { device::user::InputCloseRequestAll(); });
        orv_test::Script(std::move(steps));
        return WinMain(GetModuleHandleW(nullptr), 0, nullptr, SW_SHOWNORMAL);
    }
    // Collects failures by name instead of stopping, so the script always plays on to its close
    // request; each test must check the list after RunTool.
    void Expect(bool condition, const char* what) {
        if (!condition) failures.push_back(what);
    }
    std::vector<std::string> failures;
};

TEST_F(MessageLoop, ControlQHidesTheShownWindowWithFocusOnTheHideButton) {
    int result = RunTool({
        [] { device::user::InputTrayMouse(ControlWindow(), 1, WM_LBUTTONDBLCLK); },
        [this] {
            Expect(IsWindowVisible(ControlWindow()), "shown by the double-click");
            Expect(GetFocus() == GetDlgItem(ControlWindow(), IDOK), "focus on Hide");
            PressKey('Q', 0x11, true);
        },
        [this] {
            Expect(!IsWindowVisible(ControlWindow()), "hidden by Ctrl+Q");
            Expect(IsWindow(ControlWindow()), "Ctrl+Q does not end the tool");
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(MessageLoop, ControlAOpensTheAboutBoxAndTheLoopGoesOn) {
    int aboutBoxes = 0;
    orv_test::Record().onDialogShown = [&](HWND dialog) {
        // The hook also runs for the control window when it is first shown, and that one must not
        // be counted or closed.
        if (!IsAboutBox(dialog)) return;
        ++aboutBoxes;
        device::user::InputCaptionOk(dialog);
    };
    int result = RunTool({
        [] { device::user::InputTrayMouse(ControlWindow(), 1, WM_LBUTTONDBLCLK); },
        [] { PressKey('A', 0x01, true); },
        [this] {
            Expect(IsWindowVisible(ControlWindow()), "still shown after the About box");
            Expect(IsWindowEnabled(ControlWindow()), "enabled again");
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(aboutBoxes, 1);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(MessageLoop, KeysOutsideTheTableDoNotReachTheDialogManager) {
    int result = RunTool({
        [] { device::user::InputTrayMouse(ControlWindow(), 1, WM_LBUTTONDBLCLK); },
        [] { PressKey(VK_TAB, u'\t', false); },
        [this] {
            // Tab and Enter would move the focus or press Hide if the loop passed keys to the
            // dialog manager, so unchanged focus and a window still shown prove that it does not.
            Expect(GetFocus() == GetDlgItem(ControlWindow(), IDOK), "Tab did not move the focus");
            PressKey(VK_RETURN, u'\r', false);
        },
        [this] {
            Expect(IsWindowVisible(ControlWindow()), "Enter did not press the default button");
            PressKey('A', u'a', false);
        },
        [this] {
            // The one dialog recorded is the control window itself; an About box would make it
            // two.
            Expect(orv_test::Record().dialogsShown.size() == 1, "plain A is no accelerator");
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(MessageLoop, ButtonsMinimiseAndSystemMenu) {
    int aboutBoxes = 0;
    orv_test::Record().onDialogShown = [&](HWND dialog) {
        if (!IsAboutBox(dialog)) return;
        ++aboutBoxes;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    bool exitedByButton = false;
    int result = RunTool({
        [] { device::user::InputTrayMouse(ControlWindow(), 1, WM_LBUTTONDBLCLK); },
        [] { device::user::InputButtonClick(GetDlgItem(ControlWindow(), IDOK)); },
        [this] {
            Expect(!IsWindowVisible(ControlWindow()), "Hide button hides");
            // Shown again because the minimise step needs a visible window to start from.
            device::user::InputTrayMouse(ControlWindow(), 1, WM_LBUTTONDBLCLK);
        },
        [] { device::user::InputMinimize(ControlWindow()); },
        [this] {
            Expect(!IsWindowVisible(ControlWindow()), "minimise hides");
            // Checked apart from visibility: the tool must replace minimising by hiding, not do
            // both.
            Expect(!IsIconic(ControlWindow()), "and does not minimise");
            device::user::InputSystemMenuChoice(ControlWindow(), 40002);
        },
        [&] {
            // Opening and cancelling the box both happened inside the previous step's input, so
            // the count is already 1 and the control window is enabled again for the click on
            // Exit.
            Expect(aboutBoxes == 1, "the system menu's About opened the About box");
            device::user::InputButtonClick(GetDlgItem(ControlWindow(), IDCANCEL));
            exitedByButton = true;
        },
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(exitedByButton);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(MessageLoop, CloseRequestWhileTheAboutBoxIsOpenEndsTheTool) {
    // The About box stays open; the end signal's close request arrives meanwhile.
    orv_test::Record().onDialogShown = [](HWND dialog) {
        // Sent from inside the modal loop, when the control window is disabled; the tool must
        // still leave both loops and return 0.
        if (IsAboutBox(dialog)) device::user::InputCloseRequestAll();
    };
    orv_test::Script({[] { device::user::InputSystemMenuChoice(ControlWindow(), 40002); }});
    int result = WinMain(GetModuleHandleW(nullptr), 0, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(result, 0);
    // Exactly one "add" and one "delete": the icon is removed once, even on this way out.
    EXPECT_EQ(orv_test::Record().events, (std::vector<std::string>{"add", "delete"}));
    EXPECT_TRUE(!IsWindow(ControlWindow()));
}

TEST_F(MessageLoop, TrayMenuExitEndsTheToolAfterDeletingTheIcon) {
    // Sets the choice the tray menu will return, so it must come before the right click that opens
    // the menu; 32771 is the Exit command.
    orv_test::Record().menuAnswer = 32771;
    // No close request follows, so WinMain can return only because Exit ended the tool.
    orv_test::Script({[] { device::user::InputTrayMouse(ControlWindow(), 1, WM_RBUTTONDOWN); }});
    int result = WinMain(GetModuleHandleW(nullptr), 0, nullptr, SW_SHOWNORMAL);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(orv_test::Record().events, (std::vector<std::string>{"add", "delete"}));
    EXPECT_TRUE(device::user::QueryTrayIcons().empty());
    EXPECT_FALSE(IsWindow(ControlWindow()));
}

}  // namespace
