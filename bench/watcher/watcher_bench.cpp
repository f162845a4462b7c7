// Measures the command directory watcher in this process, over a temporary device root:
//
//   latency  the time from an outside writer's close of the command file to the log line
//            "Entering ExecuteStateCommand ..." (median and 95th percentile);
//   idle     the CPU time the watcher uses while nothing changes;
//   soak     (optional) many commands in a row, each after the previous was handled: how many
//            were processed, lost or doubled.
//
// Usage: watcher_bench [--writes N] [--idle SECONDS] [--soak N]
// It reports; it never fails on a time.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "watch_thread.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

WCHAR watchedDirectory[256] = u"\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\";

class Bench {
  public:
    Bench() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::exit(1);
        root_ = pattern;
        logDir_ = root_ / "Hard Disk" / "ORVANE";
        commandFile_ = logDir_ / "LM40xxRemoteControl" / "LM40xxRemoteControl.dev";
        std::filesystem::create_directories(commandFile_.parent_path());
        setenv("DEVICE_ROOT", root_.c_str(), 1);
        setenv("DEVICE_POWER", ("record:" + (root_ / "power.rec").string()).c_str(), 1);
        logWatch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(logWatch_, logDir_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~Bench() { Remove(); }

    // Closes the log's watch and removes the device root; once only.
    void Remove() {
        if (root_.empty()) return;
        close(logWatch_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        root_.clear();
    }

    void StartWatcher() {
        CreateThread(nullptr, 0, WatchThreadProc, watchedDirectory, 0, nullptr);
        // The first line of a watcher that cannot watch is its final one; give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Writes the text as UTF-16LE and returns the moment the writer's close returned.
    Clock::time_point WriteCommand(const std::string& text) const {
        std::string bytes;
        for (char c : text) bytes += {c, '\0'};
        bytes += {'\n', '\0'};
        int fd = open(commandFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t written = write(fd, bytes.data(), bytes.size());
        (void)written;
        close(fd);
        return Clock::now();
    }

    // Waits until the log holds the message count times; returns when it saw it.
    Clock::time_point WaitForLog(const std::string& message, std::size_t count) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (Count(message) >= count) return Clock::now();
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "no \"%s\" #%zu in the log\n", message.c_str(), count);
                std::exit(1);
            }
            pollfd fd{logWatch_, POLLIN, 0};
            poll(&fd, 1, 100);
            char buffer[4096];
            while (read(logWatch_, buffer, sizeof buffer) > 0) {
            }
        }
    }

    std::size_t Count(const std::string& message) const {
        std::stringstream raw;
        raw << std::ifstream(logDir_ / "OrvLm40xxRemoteControl.log", std::ios::binary).rdbuf();
        std::string bytes = raw.str(), text;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
        std::size_t count = 0;
        for (std::size_t at = text.find(": " + message + "\n"); at != std::string::npos;
             at = text.find(": " + message + "\n", at + 1)) {
            ++count;
        }
        return count;
    }

  private:
    std::filesystem::path root_, logDir_, commandFile_;
    int logWatch_;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t writes = 50, soak = 0;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--writes") == 0) writes = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--idle") == 0) idleSeconds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--soak") == 0) soak = std::strtoul(argv[i + 1], nullptr, 10);
    }
    Bench bench;
    bench.StartWatcher();

    // "standby" is processed and leaves the file alone, so every write is processed.
    std::vector<double> latencies;
    for (std::size_t i = 1; i <= writes; ++i) {
        auto closed = bench.WriteCommand("standby");
        auto seen = bench.WaitForLog("Entering ExecuteStateCommand ...", i);
        latencies.push_back(std::chrono::duration<double, std::milli>(seen - closed).count());
        bench.WaitForLog("Config string found! Mode:standby", i);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        std::printf(
            "latency from close to processing, %zu writes: median %.3f ms, p95 %.3f ms, "
            "max %.3f ms\n",
            latencies.size(), latencies[latencies.size() / 2],
            latencies[std::min(latencies.size() - 1, latencies.size() * 95 / 100)],
            latencies.back());
    }

    double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    std::printf("CPU time while idle for %d s: %.3f ms\n", idleSeconds,
                (CpuSeconds() - before) * 1000.0);

    // "configsl" is processed and reset: each command gives a processed and a skipped report.
    const std::size_t entered = bench.Count("Entering ExecuteStateCommand ...");
    for (std::size_t i = 1; i <= soak; ++i) {
        bench.WriteCommand("configsl");
        bench.WaitForLog("Watch dir has been changed.", writes + 2 * i);
    }
    if (soak > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::printf("soak: %zu commands, %zu processed, %zu resets\n", soak,
                    bench.Count("Entering ExecuteStateCommand ...") - entered,
                    bench.Count("Reset config settings to Mode:Standby"));
    }
    // The watcher runs until the process ends, as in the tool, and logs its final line when
    // the device root goes: the process ends without the static destructors, which it would
    // meet half torn down.
    bench.Remove();
    std::fflush(nullptr);
    _exit(0);
}
