// Start-up of the real OrvLmServiceTool with no display: the time from process start until
// its tray icon is registered, and its resident memory once it runs.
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

extern char** environ;

namespace {

namespace fs = std::filesystem;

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

void StartUpToIcon(benchmark::State& state) {
    fs::path work = fs::temp_directory_path() / ("orvlm-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "root" / "Hard Disk" / "ORVANE" / "LM40xxRemoteControl");
    fs::path trace = work / "trace";
    std::vector<std::string> variables = {"DEVICE_ROOT=" + (work / "root").string(),
                                          "DEVICE_TRACE=" + trace.string(),
                                          "DEVICE_POWER=record:" + (work / "power").string(),
                                          "DEVICE_RUNTIME=" + (work / "none.sock").string()};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DEVICE_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0) continue;
        env.push_back(*e);
    }
    for (auto& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    std::string tool = ORV_SERVICE_TOOL;
    char* argv[] = {tool.data(), nullptr};
    long rssTotal = 0, peakTotal = 0;
    for (auto _ : state) {
        fs::remove(trace);
        auto started = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
            state.SkipWithError("the tool cannot be started");
            break;
        }
        while (!TraceHas(trace, "shell icon add"))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto elapsed = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        // Once the watcher is waiting, the tool is in its steady state.
        while (!TraceHas(trace, "files change notification"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rssTotal += StatusKilobytes(pid, "VmRSS");
        peakTotal += StatusKilobytes(pid, "VmHWM");
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (state.iterations() > 0) {
        state.counters["rss_kB"] =
            static_cast<double>(rssTotal) / static_cast<double>(state.iterations());
        state.counters["peak_rss_kB"] =
            static_cast<double>(peakTotal) / static_cast<double>(state.iterations());
    }
    fs::remove_all(work);
}

BENCHMARK(StartUpToIcon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
