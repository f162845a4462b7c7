// The D-Bus main context run by the message loop: what another thread hands over (as GDBus's
// worker hands over each message) is dispatched on the loop's thread, and never left waiting;
// a long spell of ready sources leaves the loop's other descriptors alone.
#include "sni/glib_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "user/window_manager.h"

namespace {

std::atomic<int> dispatched{0};
std::thread::id loopThread;
std::atomic<bool> wrongThread{false};

gboolean CountDispatch(gpointer) {
    if (std::this_thread::get_id() != loopThread) wrongThread = true;
    ++dispatched;
    return G_SOURCE_REMOVE;
}

TEST(GlibLoop, SourcesAddedByAnotherThreadAreDispatchedOnTheLoopsThread) {
    loopThread = std::this_thread::get_id();
    ASSERT_TRUE(device::sni::AttachMainContext());
    constexpr int kHandOvers = 2000;
    std::thread worker([] {
        std::mt19937 random(7);
        for (int i = 0; i < kHandOvers; ++i) {
            // Each hand-over comes at another moment of the loop's iteration.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 40));
            GSource* idle = g_idle_source_new();
            g_source_set_callback(idle, CountDispatch, nullptr, nullptr);
            g_source_attach(idle, device::sni::MainContext());
            g_source_unref(idle);
            while (dispatched.load() <= i) std::this_thread::yield();
        }
    });
    auto lastProgress = std::chrono::steady_clock::now();
    int seen = 0;
    bool stalled = false;
    while (dispatched.load() < kHandOvers) {
        device::user::WaitForInput(100);
        if (dispatched.load() != seen) {
            seen = dispatched.load();
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(2)) {
            stalled = true;
            break;
        }
    }
    if (stalled) {
        // Let the worker end: the waiting source is taken by hand.
        while (dispatched.load() < kHandOvers)
            g_main_context_iteration(device::sni::MainContext(), FALSE);
    }
    worker.join();
    EXPECT_FALSE(stalled) << "a source was left undispatched after " << seen << " hand-overs";
    EXPECT_FALSE(wrongThread);
}

int otherReady = 0;
void CountOtherReady(void*) { ++otherReady; }

int busyRounds = 0;
gboolean StayReadyAWhile(gpointer) {
    return ++busyRounds < 100 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

TEST(GlibLoop, ALongSpellOfReadySourcesLeavesTheLoopsOtherDescriptorsAlone) {
    // Another input source of the message loop on descriptor 0 (standard input, here a pipe
    // that stays readable): the descriptor that an entry of a poll list left unfilled names.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(dup2(pipeFds[0], 0), 0);
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    device::user::AddInputSource(0, CountOtherReady, nullptr);
    ASSERT_TRUE(device::sni::AttachMainContext());
    // A source ready for more rounds than one iteration of the context takes.
    GSource* busy = g_idle_source_new();
    g_source_set_callback(busy, StayReadyAWhile, nullptr, nullptr);
    g_source_attach(busy, device::sni::MainContext());
    g_source_unref(busy);
    device::sni::RunMainContext();
    for (int wait = 0; wait < 1000 && busyRounds < 100; ++wait) device::user::WaitForInput(100);
    ASSERT_EQ(busyRounds, 100);
    device::user::WaitForInput(0);
    otherReady = 0;
    device::user::WaitForInput(100);
    EXPECT_EQ(otherReady, 1) << "the other source on descriptor 0 is no longer polled";
    device::user::RemoveInputSource(0);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

}  // namespace
