// The control window as the tool creates it (InitInstance), with the recording presenter.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "shell.h"
#include "shell_test_presenter.h"
#include "support/wide_string.h"
#include "user/dialog_template.h"
#include "user/notification_area.h"

// What the watcher thread was started with (the tests' WatchThreadProc records it).
extern std::atomic<const void*> watcherParameter;
extern std::atomic<int> watcherStarts;

inline std::string WindowText(HWND window) {
    WCHAR text[128];
    GetWindowTextW(window, text, 128);
    return device::Utf8FromWide(text);
}

inline bool IsAboutBox(HWND window) { return WindowText(window) == "About OrvLmServiceTool"; }

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        orv_test::InstallRecordingPresenter();
        ASSERT_TRUE(InitInstance(GetModuleHandleW(nullptr), SW_SHOWNORMAL));
        window = TrayIconRecord.hWnd;
        ASSERT_TRUE(IsWindow(window));
        orv_test::PumpMessages();
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        orv_test::PumpMessages();
        device::user::SetPresenter(nullptr);
    }
    // Closes every About box that opens, with this command, and counts them.
    void CloseAboutBoxesWith(int command) {
        orv_test::Record().onDialogShown = [this, command](HWND dialog) {
            if (!IsAboutBox(dialog)) return;
            ++aboutOpened;
            ownerEnabledDuringAbout = IsWindowEnabled(window) != FALSE;
            PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
        };
    }
    HWND window = 0;
    int aboutOpened = 0;
    bool ownerEnabledDuringAbout = true;
};
