// The service tool on a private session bus with a status notifier watcher: start-up until
// its item is registered, resident memory and mapped libraries once it runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "tool_start_up.h"

namespace {

using tool_bench::Spawn;
using tool_bench::Stop;
namespace fs = std::filesystem;

// Reads one line a child writes on the pipe's end; empty when it writes none.
std::string ReadLine(int fd) {
    std::string line;
    char ch = 0;
    while (read(fd, &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    return line;
}

// dbus-daemon with the watcher of the tests on it; both ended by pid.
struct SessionBus {
    pid_t daemon = -1;
    pid_t watcher = -1;
    std::string address;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        daemon = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                        "--print-address=" + std::to_string(fds[1])},
                       {});
        close(fds[1]);
        address = daemon > 0 ? ReadLine(fds[0]) : "";
        close(fds[0]);
        if (address.empty()) return false;
        // The watcher says "watching" on its standard output once it owns its name.
        std::string log =
            (fs::temp_directory_path() / ("orvlm-sni-watcher-" + std::to_string(getpid())))
                .string();
        watcher = Spawn({"sh", "-c", "exec \"$0\" >\"$1\"", ORV_TEST_WATCHER, log},
                        {"DBUS_SESSION_BUS_ADDRESS=" + address});
        auto deadline = tool_bench::Clock::now() + std::chrono::seconds(30);
        bool watching = false;
        while (watcher > 0 && !watching && tool_bench::Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            watching = tool_bench::TraceHas(log, "watching");
        }
        fs::remove(log);
        return watching;
    }
    ~SessionBus() {
        Stop(watcher);
        Stop(daemon);
    }
};

void StartUpToRegisteredItem(benchmark::State& state) {
    SessionBus bus;
    if (!bus.Start()) {
        state.SkipWithError("dbus-daemon is needed");
        return;
    }
    tool_bench::ToolSandbox sandbox("orvlm-sni-bench");
    std::vector<std::string> env = sandbox.Environment();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
    tool_bench::MeasureStartUp(state, sandbox, env, "registered with the status notifier watcher");
}
BENCHMARK(StartUpToRegisteredItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
