// Named events between real processes: one object per name, held only while a handle is,
// one waiter ended per signal, and nothing left behind by a killed holder.
#include "kernel/named_event.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "support/wide_string.h"
#include "win_event.h"
#include "win_kernel.h"

namespace {

using orv_test::ChildProcess;

// Named events are shared between processes, so the process id keeps test runs that overlap from
// meeting in one event.
std::string UniqueName(const char* what) {
    return std::string("EventTest-") + what + "-" + std::to_string(getpid());
}

std::u16string Wide(const std::string& text) { return device::WideFromUtf8(text); }

// The program and the event name go in front of the steps, so {"create", "set"} runs as
// EVENT_PROBE NAME create set.
ChildProcess Probe(const std::string& name, std::vector<std::string> steps) {
    steps.insert(steps.begin(), {EVENT_PROBE, name});
    return ChildProcess(steps, {});
}

TEST(NamedEvent, TheSecondCreatorInAnotherProcessGetsTheSameObject) {
    std::string name = UniqueName("same");
    // This handle stays open for the whole test. It makes the probe's create report an existing
    // event, and it keeps the probe's signal alive after the probe has closed its own handle.
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    ChildProcess other = Probe(name, {"create", "set", "close"});
    auto result = other.Finish(20000);
    EXPECT_EQ(result.output, "existing\nset\nclosed\n");
    EXPECT_EQ(WaitForSingleObject(mine, 10000), WAIT_OBJECT_0);
    // The wait before used up the one signal, so the event behaves as auto-reset across processes
    // too.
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
    // Finish returns before the second probe starts, so there is a moment with no holder at all,
    // and the signal goes with the last handle.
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
    // Created before the probes, so both of them print "existing" whichever comes first.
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
    // A full second of silence stands for "still waiting"; a signal that woke both probes would
    // show up here.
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
        // The probe prints "holding" after its set step, so the kill is sure to hit a holder that
        // leaves a pending signal behind.
        ASSERT_TRUE(holder.WaitForOutput("holding\n", 20000));
        kill(holder.pid(), SIGKILL);
        holder.Finish(20000);
    }
    // The FIFO may still be there, but it is a new, unsignalled event.
    auto next = Probe(name, {"create", "wait:100", "set", "wait:0", "close"}).Finish(20000);
    // The first timeout shows that the dead holder's signal is not seen, and the later steps that
    // the name can be used again as normal.
    EXPECT_EQ(next.output, "new\ntimeout\nset\nsignalled\nclosed\n");
}

TEST(NamedEvent, IsPrivateToItsUser) {
    // The slash in the name must not reach the file name, where it would point into a subdirectory
    // instead of naming one entry of the event directory.
    std::string name = UniqueName("private/with%odd");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    ASSERT_NE(event, 0u);
    std::string directory = device::EventDirectory().value();
    std::string file = device::EventFileName(Wide(name));
    EXPECT_EQ(file.find('/'), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The FIFO is looked at while the handle is open, since the last holder removes it.
    ASSERT_EQ(stat((directory + "/" + file).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CloseHandle(event);
}

}  // namespace

// Where root's events live with no XDG_RUNTIME_DIR, by what /run/user/0 is: root's own runtime
// directory comes before /run. Looked at in a child with a mount namespace and a /run of its
// own, so that nothing of the host changes.
TEST(EventPlace, RootTakesItsOwnRuntimeDirectoryBeforeRun) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    struct Case {
        const char* what;
        mode_t mode;  // of /run/user/0; 0: absent
        const char* place;
    } cases[] = {
        {"root's own", 0700, "/run/user/0"},
        {"absent", 0, "/run"},
        {"writable by others", 0777, "/run"},
    };
    // Made before the fork so that both processes share it; the child sends its answers back
    // through it, one line for each case.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        // The order matters: the mounts are made private before the tmpfs goes over /run, because
        // a new namespace can still pass its mounts on to the host's.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/run", "tmpfs", 0, "mode=755") != 0 || mkdir("/run/user", 0755) != 0) {
            // Status 77 tells the parent to skip, as the system did not allow the setup. _exit
            // leaves out the exit handlers and buffered output copied from the parent.
            _exit(77);
        }
        unsetenv("XDG_RUNTIME_DIR");
        std::string places;
        for (const Case& c : cases) {
            // mkdir's mode is cut by the umask: 0777 under a umask of 022 would become 0755, no
            // longer writable by others. The chmod sets the exact mode.
            if (c.mode != 0 &&
                (mkdir("/run/user/0", c.mode) != 0 || chmod("/run/user/0", c.mode) != 0))
                _exit(1);
            places += device::EventPlace() + "\n";
            // The next case needs a clean place, since mkdir fails on a directory that exists. In
            // the absent case there is nothing to remove and the failure does not matter.
            rmdir("/run/user/0");
        }
        // A short write counts as a failure, so the parent does not compare a cut-off list.
        _exit(write(results[1], places.data(), places.size()) == static_cast<ssize_t>(places.size())
                  ? 0
                  : 1);
    }
    // The parent has to close its own writing end, or the read loop would never see the end of the
    // pipe.
    close(results[1]);
    std::string places;
    char buffer[256];
    for (ssize_t got; (got = read(results[0], buffer, sizeof buffer)) > 0;)
        places.append(buffer, got);
    close(results[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only the refused setup skips the test; any other status but 0 fails it.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace with a /run of its own";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string expected;
    // Put together in the order of the cases: /run/user/0, /run, /run, each with a line end.
    for (const Case& c : cases) expected += std::string(c.place) + "\n";
    EXPECT_EQ(places, expected) << "cases: root's own, absent, writable by others";
}
