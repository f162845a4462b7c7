/*
 * Checks threads made by CreateThread: their parameter, id, exit code, handle and trace line, and
 * the requests that are refused. The tests steer a thread through a Gate on their own stack: the
 * thread reports its id, waits until the gate opens and then returns the result stored there. A
 * gate therefore has to outlive the thread's last use of it, which the tests ensure by waiting on
 * the handle or on the finished flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "win_kernel.h"
#include "win_thread.h"

namespace {

struct Gate {
    std::atomic<bool> open{false};
    std::atomic<DWORD> seenId{0};
    std::atomic<bool> finished{false};
    // Not atomic, so it has to be set before the thread is started.
    DWORD result = 0;
};

DWORD WINAPI WaitForGate(LPVOID parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->seenId = GetCurrentThreadId();
    while (!gate->open) Sleep(1);
    // Copied before finished is set: a test that polls the flag may return at once and destroy the
    // gate.
    DWORD result = gate->result;
    gate->finished = true;  // the gate is not touched after this
    return result;
}

TEST(Thread, RunsWithItsParameterAndEndsWithItsResult) {
    Gate gate;
    gate.result = 0xC0DE;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForGate, &gate, 0, &id);
    ASSERT_NE(thread, 0u);
    EXPECT_NE(id, GetCurrentThreadId());

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The gate is still closed, so the thread cannot have ended, and a wait on it has to time out.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);

    gate.open = true;
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(gate.seenId, id);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0xC0DEu);
    // An ended thread stays signalled for every later wait.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(1, &thread, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, KeepsRunningWhenItsHandleIsClosed) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 64 * 1024, WaitForGate, &gate, 0, nullptr);
    ASSERT_NE(thread, 0u);
    while (gate.seenId == 0) Sleep(1);
    // The thread has reported its id by now, so it is running and waiting at the gate when its
    // only handle goes.
    EXPECT_TRUE(CloseHandle(thread));
    gate.open = true;
    // There is no handle left to wait on, so the flag is polled, at most 10000 times with a sleep
    // of 1 ms.
    for (int i = 0; i < 10000 && !gate.finished; ++i) Sleep(1);
    EXPECT_TRUE(gate.finished);
}

TEST(Thread, WritesATraceLineForEachThreadStarted) {
    // The process id keeps test processes that run side by side from sharing a trace file.
    const std::string trace = testing::TempDir() + "thread_trace_" + std::to_string(getpid());
    std::filesystem::remove(trace);
    setenv("DEVICE_TRACE", trace.c_str(), 1);
    Gate gate;
    // Opened beforehand, so the thread ends without further help.
    gate.open = true;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForGate, &gate, 0, &id);
    ASSERT_NE(thread, 0u);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    // Cleared before the checks so that later tests in this process do not write to this file.
    unsetenv("DEVICE_TRACE");
    std::stringstream text;
    text << std::ifstream(trace).rdbuf();
    EXPECT_NE(text.str().find("kernel thread " + std::to_string(id) + " started"),
              std::string::npos)
        << text.str();
    CloseHandle(thread);
    std::filesystem::remove(trace);
}

TEST(Thread, RefusesWhatItCannotDo) {
    Gate gate;
    // CREATE_SUSPENDED has its own error: the flag is recognised but not supported, unlike a flag
    // that is unknown.
    struct Case {
        const char* what;
        LPTHREAD_START_ROUTINE start;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {"no start routine", nullptr, 0, ERROR_INVALID_PARAMETER},
        {"unknown flag", WaitForGate, 0x8000'0000u, ERROR_INVALID_PARAMETER},
        {"suspended start", WaitForGate, CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(CreateThread(nullptr, 0, c.start, &gate, c.flags, nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    DWORD code = 0;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(GetExitCodeThread(0x1234, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
