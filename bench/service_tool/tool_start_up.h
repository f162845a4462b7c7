// The real OrvLmServiceTool started for a benchmark: its environment, the wait for its trace,
// its resident memory once it runs, and its orderly end.
#pragma once

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tool_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline bool TraceHas(const fs::path& trace, const std::string& text) {
    std::ifstream in(trace);
    std::stringstream content;
    content << in.rdbuf();
    return content.str().find(text) != std::string::npos;
}

inline long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// The shared objects a process has mapped (the program's own presenters among them).
inline long MappedLibraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(in, line)) {
        auto path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
            libraries.insert(line.substr(path));
        }
    }
    return static_cast<long>(libraries.size());
}

// Starts a program with this process's environment, less the device layer's settings, the
// display and the desktop session's bus, plus the given variables; -1 if it cannot be started.
inline pid_t Spawn(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("DEVICE_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
            entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
            entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
            continue;
        }
        env.push_back(*e);
    }
    for (const auto& v : extraEnv) env.push_back(const_cast<char*>(v.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
}

inline void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A device root of its own under the temporary directory, with the watched directory.
struct ToolSandbox {
    fs::path work;
    fs::path trace;
    explicit ToolSandbox(const std::string& name)
        : work(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))),
          trace(work / "trace") {
        fs::create_directories(work / "root" / "Hard Disk" / "ORVANE" / "LM40xxRemoteControl");
    }
    ~ToolSandbox() { fs::remove_all(work); }
    std::vector<std::string> Environment() const {
        return {"DEVICE_ROOT=" + (work / "root").string(), "DEVICE_TRACE=" + trace.string(),
                "DEVICE_POWER=record:" + (work / "power").string(),
                "DEVICE_RUNTIME=" + (work / "none.sock").string()};
    }
};

// Each iteration starts the tool and times it until the trace holds `ready`; once its watcher
// waits (its steady state) the resident memory and the mapped libraries are read, and the
// tool is ended.
inline void MeasureStartUp(benchmark::State& state, const ToolSandbox& sandbox,
                           const std::vector<std::string>& env, const std::string& ready) {
    long rssTotal = 0;
    long peakTotal = 0;
    long librariesTotal = 0;
    for (auto _ : state) {
        fs::remove(sandbox.trace);
        auto started = Clock::now();
        pid_t pid = Spawn({ORV_SERVICE_TOOL}, env);
        if (pid <= 0) {
            state.SkipWithError("the tool cannot be started");
            break;
        }
        while (!TraceHas(sandbox.trace, ready))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        while (!TraceHas(sandbox.trace, "files change notification"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rssTotal += StatusKilobytes(pid, "VmRSS");
        peakTotal += StatusKilobytes(pid, "VmHWM");
        librariesTotal += MappedLibraries(pid);
        Stop(pid);
    }
    if (state.iterations() > 0) {
        auto n = static_cast<double>(state.iterations());
        state.counters["rss_kB"] = static_cast<double>(rssTotal) / n;
        state.counters["peak_rss_kB"] = static_cast<double>(peakTotal) / n;
        state.counters["libraries"] = static_cast<double>(librariesTotal) / n;
    }
}

}  // namespace tool_bench
