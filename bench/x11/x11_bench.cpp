// The service tool on its own Xvfb display with trayer: start-up until the icon is docked,
// resident memory once it runs, and scaling the icon copy to common tray sizes.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tool_start_up.h"
#include "x11/paint.h"

namespace {

using tool_bench::Clock;
using tool_bench::Spawn;
using tool_bench::Stop;

// Xvfb on a free display number, and trayer on it; both ended by pid. The server does not
// reset when its last client leaves, which would refuse the tool connecting meanwhile.
struct Desktop {
    pid_t xvfb = -1;
    pid_t tray = -1;
    std::string display;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                      "-nolisten", "tcp", "-noreset"},
                     {});
        close(fds[1]);
        std::string number;
        char ch = 0;
        while (xvfb > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
        close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        tray = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                      "--height", "24"},
                     {"DISPLAY=" + display});
        if (tray <= 0) return false;
        Display* x = XOpenDisplay(display.c_str());
        if (x == nullptr) return false;
        Atom selection = XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False);
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (XGetSelectionOwner(x, selection) == None && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bool owned = XGetSelectionOwner(x, selection) != None;
        XCloseDisplay(x);
        return owned;
    }
    ~Desktop() {
        Stop(tray);
        Stop(xvfb);
    }
};

void StartUpToDockedIcon(benchmark::State& state) {
    Desktop desktop;
    if (!desktop.Start()) {
        state.SkipWithError("Xvfb and trayer are needed");
        return;
    }
    tool_bench::ToolSandbox sandbox("orvlm-x11-bench");
    std::vector<std::string> env = sandbox.Environment();
    env.push_back("DISPLAY=" + desktop.display);
    tool_bench::MeasureStartUp(state, sandbox, env, " docked");
}
BENCHMARK(StartUpToDockedIcon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void ScaleIconToTraySize(benchmark::State& state) {
    device::user::IconImage icon{16, 16, std::vector<std::uint32_t>(256, 0xFF2060C0u)};
    int side = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(device::x11::ScaleImage(icon, side, side));
}
BENCHMARK(ScaleIconToTraySize)->Arg(22)->Arg(24)->Arg(48)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
