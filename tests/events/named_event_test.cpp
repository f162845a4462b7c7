// Named events between real processes: one object per name, held only while a handle is,
// one waiter ended per signal, and nothing left behind by a killed holder.
#include "kernel/named_event.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "support/wide_string.h"
#include "win_event.h"
#include "win_kernel.h"

namespace {

using orv_test::ChildProcess;

std::string UniqueName(const char* what) {
    return std::string("EventTest-") + what + "-" + std::to_string(getpid());
}

std::u16string Wide(const std::string& text) { return device::WideFromUtf8(text); }

ChildProcess Probe(const std::string& name, std::vector<std::string> steps) {
    steps.insert(steps.begin(), {EVENT_PROBE, name});
    return ChildProcess(steps, {});
}

TEST(NamedEvent, TheSecondCreatorInAnotherProcessGetsTheSameObject) {
    std::string name = UniqueName("same");
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ChildProcess other = Probe(name, {"create", "set", "close"});
    auto result = other.Finish(20000);
    EXPECT_EQ(result.output, "existing\nset\nclosed\n");
    EXPECT_EQ(WaitForSingleObject(mine, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
    // And in this process too.
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(SetEvent(again));
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
    CloseHandle(again);
    CloseHandle(mine);
}

TEST(NamedEvent, ASignalWithNobodyHoldingTheNameIsGone) {
    std::string name = UniqueName("gone");
    auto stopper = Probe(name, {"create", "set", "close"}).Finish(20000);
    EXPECT_EQ(stopper.output, "new\nset\nclosed\n");
    auto later = Probe(name, {"create", "wait:0"}).Finish(20000);
    EXPECT_EQ(later.output, "new\ntimeout\n");
    struct stat info {};
    EXPECT_NE(
        stat((device::EventDirectory().value() + "/" + device::EventFileName(Wide(name))).c_str(),
             &info),
        0)
        << "the last holder removes the name";
}

TEST(NamedEvent, EachSignalEndsOneOfTwoWaiters) {
    std::string name = UniqueName("two");
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    ChildProcess first = Probe(name, {"create", "wait:30000"});
    ChildProcess second = Probe(name, {"create", "wait:30000"});
    ASSERT_TRUE(first.WaitForOutput("existing\n", 20000));
    ASSERT_TRUE(second.WaitForOutput("existing\n", 20000));
    Sleep(200);  // both are inside their waits, or will find the signal when they get there
    ASSERT_TRUE(SetEvent(mine));
    // Exactly one of them ends; the other keeps waiting until the second signal.
    for (int polls = 0; polls < 200; ++polls) {
        if (first.OutputSoFar().find("signalled") != std::string::npos) break;
        if (second.OutputSoFar().find("signalled") != std::string::npos) break;
        first.WaitForOutput("signalled", 50);
        second.WaitForOutput("signalled", 50);
    }
    bool firstEnded = first.OutputSoFar().find("signalled") != std::string::npos;
    ChildProcess& waiting = firstEnded ? second : first;
    EXPECT_FALSE(waiting.WaitForOutput("signalled", 1000));
    ASSERT_TRUE(SetEvent(mine));
    EXPECT_TRUE(waiting.WaitForOutput("signalled", 20000));
    EXPECT_EQ(first.Finish(20000).status, 0);
    EXPECT_EQ(second.Finish(20000).status, 0);
    CloseHandle(mine);
}

TEST(NamedEvent, AKilledHolderLeavesNothingThatDisturbsTheNext) {
    std::string name = UniqueName("killed");
    {
        ChildProcess holder = Probe(name, {"create", "set", "hold"});
        ASSERT_TRUE(holder.WaitForOutput("holding\n", 20000));
        kill(holder.pid(), SIGKILL);
        holder.Finish(20000);
    }
    // The FIFO may still be there, but it is a new, unsignalled event.
    auto next = Probe(name, {"create", "wait:100", "set", "wait:0", "close"}).Finish(20000);
    EXPECT_EQ(next.output, "new\ntimeout\nset\nsignalled\nclosed\n");
}

TEST(NamedEvent, IsPrivateToItsUser) {
    std::string name = UniqueName("private/with%odd");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    ASSERT_NE(event, 0u);
    std::string directory = device::EventDirectory().value();
    std::string file = device::EventFileName(Wide(name));
    EXPECT_EQ(file.find('/'), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((directory + "/" + file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CloseHandle(event);
}

}  // namespace
