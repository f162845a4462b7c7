// Events within one process: the reset kinds, the signal that waits for its waiter, bad
// handles, and SIGINT/SIGTERM turned into a failed wait while armed.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "kernel/wait_abort_signals.h"
#include "win_event.h"
#include "win_kernel.h"

namespace {

// The second argument picks manual reset and the third the initial state, so this event is
// auto-reset and starts unsignalled. A wait of 0 ms polls without blocking.
TEST(Event, AutoResetSatisfiesOneWaitPerSignalAndKeepsAPendingSignal) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // Two signals before any wait are one signal.
    EXPECT_TRUE(SetEvent(event));
    // The state is a flag and not a count: the first wait below clears it and the second times
    // out.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event));
    // A reset takes back a signal that no wait has used yet.
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    // It is created signalled, so the first wait succeeds without a SetEvent, and the second shows
    // that a wait does not clear it.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(event, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
    // The pause lets the waiter block first. Should it be late, the pending signal still satisfies
    // its wait, so the result does not hang on the timing.
    Sleep(50);
    EXPECT_TRUE(SetEvent(event));
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(Event, RefusesHandlesThatAreNotEvents) {
    for (HANDLE bad : {HANDLE{0}, INVALID_HANDLE_VALUE, HANDLE{0x7654}}) {
        // A marker value shows that the error code read below was set by the call and is not left
        // over.
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(SetEvent(bad)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << bad;
        EXPECT_FALSE(ResetEvent(bad)) << bad;
    }
}

TEST(WaitAbortSignals, ATerminationSignalFailsTheWaitsWhileArmed) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Arming comes before the sender starts, because SIGTERM would by default end the whole test
    // process.
    device::ArmWaitAbortSignals();
    std::thread sender([] {
        Sleep(50);
        kill(getpid(), SIGTERM);
    });
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    sender.join();
    // The abort outlasts the wait it broke: even a poll fails until the signals are disarmed,
    // after which the unsignalled event times out as usual.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    device::DisarmWaitAbortSignals();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

}  // namespace
