// Start-up: the hidden control window, the icon record as registered, the watcher's start.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell_fixture.h"

namespace {

// Calls InitInstance without a message loop and checks what it leaves in the globals, in the
// recording presenter and on the watcher's thread. The successful start is followed from the
// hidden window through the tray icon to the watcher, which starts on its own time and so has to
// be waited for. The failing start uses a module without the dialog template and must leave no
// icon and no thread. Each test removes its presenter at the end.
TEST(InitInstance, RegistersTheIconAndStartsTheWatcherWithTheWindowHidden) {
    orv_test::InstallRecordingPresenter();
    int startsBefore = watcherStarts;
    ASSERT_TRUE(InitInstance(GetModuleHandleW(nullptr), SW_SHOWNORMAL));
    HWND window = TrayIconRecord.hWnd;
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window)) << "no show command shows the control window";
    EXPECT_EQ(ModuleHandle, GetModuleHandleW(nullptr));

    // The record as the program holds it after registration.
    EXPECT_EQ(TrayIconRecord.cbSize, 152u);
    EXPECT_EQ(TrayIconRecord.uID, 1u);
    EXPECT_EQ(TrayIconRecord.uFlags, 7u);
    EXPECT_EQ(TrayIconRecord.uCallbackMessage, 0x8000u);
    EXPECT_EQ(TrayIconRecord.hIcon, 0u) << "set back to null after DestroyIcon succeeded";
    EXPECT_EQ(device::Utf8FromWide(TrayIconRecord.szTip), "Orvane LM Tool");
    // The tip has 14 characters, at 0 to 13, so the rest of the 64 must be zero.
    for (std::size_t i = 14; i < 64; ++i) EXPECT_EQ(TrayIconRecord.szTip[i], 0) << i;

    // The notification area got the icon and kept its own 16 x 16 image.
    ASSERT_EQ(orv_test::Record().trayAdded.size(), 1u);
    const auto& added = orv_test::Record().trayAdded[0];
    EXPECT_EQ(added.window, window);
    EXPECT_EQ(added.id, 1u);
    EXPECT_EQ(added.flags, 7u);
    EXPECT_EQ(added.callbackMessage, 0x8000u);
    EXPECT_EQ(device::Utf8FromWide(added.tip), "Orvane LM Tool");
    ASSERT_TRUE(added.hasImage);
    EXPECT_EQ(added.image.width, 16);
    EXPECT_EQ(added.image.height, 16);
    auto icons = device::user::QueryTrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(icons[0].hasImage);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The counter is raised from another thread, so it is polled; the 30 s limit turns a watcher
    // that never starts into a failure instead of a hang.
    while (watcherStarts == startsBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(watcherStarts, startsBefore);
    EXPECT_EQ(watcherParameter.load(), static_cast<const void*>(WatchDirectoryBuffer));
    EXPECT_EQ(device::Utf8FromWide(WatchDirectoryBuffer),
              "\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\");
    // The path has 38 characters, at 0 to 37; everything behind it must be zero.
    for (std::size_t i = 38; i < 256; ++i) ASSERT_EQ(WatchDirectoryBuffer[i], 0) << i;

    // The presenter is removed last, so that it is still there while the window's destruction is
    // worked through.
    DestroyWindow(window);
    orv_test::PumpMessages();
    device::user::SetPresenter(nullptr);
}

TEST(InitInstance, WithoutItsTemplateFailsBeforeAnyIconOrThread) {
    orv_test::InstallRecordingPresenter();
    int startsBefore = watcherStarts;
    const HINSTANCE noSuchModule = 0x7FFF0000u;
    EXPECT_FALSE(InitInstance(noSuchModule, SW_SHOWNORMAL));
    EXPECT_TRUE(orv_test::Record().trayAdded.empty());
    EXPECT_TRUE(device::user::QueryTrayIcons().empty());
    // A thread that must not start cannot be waited for; the pause gives a wrongly started one
    // time to raise the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(watcherStarts, startsBefore);
    device::user::SetPresenter(nullptr);
}

}  // namespace
