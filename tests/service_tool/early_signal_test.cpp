// SIGTERM at the first moments of the real tool: whenever it comes once the tool's libraries
// are loaded, before its constructors, in main or in the middle of the start-up, the tool
// ends its orderly way with status 0. The preloaded library says when loading is done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_holders.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The tool with this process's environment less the device settings and the display, plus
// the sandbox and the preloaded library, which writes to readyFd once loading is done.
pid_t SpawnTool(const orv_test::TempDir& sandbox, int readyFd) {
    std::vector<std::string> settings = {
        "DEVICE_ROOT=" + sandbox / "root",
        "DEVICE_POWER=record:" + sandbox / "power",
        "DEVICE_RUNTIME=" + sandbox / "none.sock",
        std::string("LD_PRELOAD=") + ORV_MOMENT_SHIM,
        "ORV_SHIM_READY_FD=" + std::to_string(readyFd),
    };
    // A sanitizer's runtime would refuse to come after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                       ":verify_asan_link_order=0");
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DEVICE_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
            entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0)
            continue;
        env.push_back(*e);
    }
    for (auto& s : settings) env.push_back(s.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(ORV_SERVICE_TOOL), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, ORV_SERVICE_TOOL, nullptr, nullptr, argv, env.data()) != 0) return -1;
    return pid;
}

TEST(ToolStart, AnEndSignalAtAnyMomentOfTheStartEndsTheToolInOrder) {
    orv_test::TempDir sandbox;
    std::filesystem::create_directories(sandbox / "root/Hard Disk/ORVANE/LM40xxRemoteControl");
    constexpr int kRuns = 120;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        int readyForChild = dup(ready[1]);  // inherited: without O_CLOEXEC
        pid_t pid = SpawnTool(sandbox, readyForChild);
        close(readyForChild);
        close(ready[1]);
        ASSERT_GT(pid, 0);
        pollfd wait{ready[0], POLLIN, 0};
        bool loaded = poll(&wait, 1, 10000) == 1;
        close(ready[0]);
        // From at once up to 3 ms later, in steps: the whole start-up up to the message loop.
        auto sendAt = Clock::now() + std::chrono::microseconds(run % 40 * 75);
        while (Clock::now() < sendAt) {
        }
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(loaded) << "the preloaded library never reported";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
