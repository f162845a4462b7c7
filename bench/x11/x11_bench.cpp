// The service tool on its own Xvfb display with trayer: start-up until the icon is docked,
// resident memory once it runs, and scaling the icon copy to common tray sizes.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "paint.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool TraceHas(const fs::path& trace, const std::string& text) {
    std::ifstream in(trace);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DEVICE_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(*e);
    }
    for (const auto& v : extraEnv) env.push_back(const_cast<char*>(v.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Xvfb on a free display number, and trayer on it; both ended by pid.
struct Desktop {
    pid_t xvfb = -1;
    pid_t tray = -1;
    std::string display;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                      "-nolisten", "tcp"},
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
    fs::path work = fs::temp_directory_path() / ("orvlm-x11-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "root" / "Hard Disk" / "ORVANE" / "LM40xxRemoteControl");
    fs::path trace = work / "trace";
    std::vector<std::string> env = {
        "DISPLAY=" + desktop.display, "DEVICE_ROOT=" + (work / "root").string(),
        "DEVICE_TRACE=" + trace.string(), "DEVICE_POWER=record:" + (work / "power").string(),
        "DEVICE_RUNTIME=" + (work / "none.sock").string()};
    long rssTotal = 0;
    long peakTotal = 0;
    for (auto _ : state) {
        fs::remove(trace);
        auto started = Clock::now();
        pid_t pid = Spawn({ORV_SERVICE_TOOL}, env);
        if (pid <= 0) {
            state.SkipWithError("the tool cannot be started");
            break;
        }
        while (!TraceHas(trace, " docked"))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        while (!TraceHas(trace, "files change notification")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rssTotal += StatusKilobytes(pid, "VmRSS");
        peakTotal += StatusKilobytes(pid, "VmHWM");
        Stop(pid);
    }
    if (state.iterations() > 0) {
        auto n = static_cast<double>(state.iterations());
        state.counters["rss_kB"] = static_cast<double>(rssTotal) / n;
        state.counters["peak_rss_kB"] = static_cast<double>(peakTotal) / n;
    }
    fs::remove_all(work);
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
