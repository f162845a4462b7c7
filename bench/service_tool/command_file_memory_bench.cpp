// The real OrvLmServiceTool processing a command file whose first line has the given number
// of bytes (no line feed, no zero unit, no keyword): its peak resident memory and peak
// address space over the whole run, and the time from the file's arrival until the line is
// logged. The time includes the processor's fixed one-second pause.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "tool_start_up.h"

namespace {

namespace fs = std::filesystem;

void WriteLineOf(const fs::path& path, std::int64_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string chunk(1 << 20, 'a');
    for (std::int64_t left = bytes; left > 0; left -= static_cast<std::int64_t>(chunk.size())) {
        out.write(chunk.data(), std::min<std::streamsize>(left, chunk.size()));
    }
}

std::string Utf16le(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) bytes += {c, '\0'};
    return bytes;
}

void PeakMemoryForFirstLine(benchmark::State& state) {
    const std::int64_t bytes = state.range(0);
    tool_bench::ToolSandbox sandbox("orvlm-line-bench");
    const fs::path orvane = sandbox.work / "root" / "Hard Disk" / "ORVANE";
    const fs::path commandFile = orvane / "LM40xxRemoteControl" / "LM40xxRemoteControl.dev";
    const fs::path log = orvane / "OrvLm40xxRemoteControl.log";
    const fs::path staged = sandbox.work / "command.new";
    const std::string logged = Utf16le("Config string found! Mode:");
    long startRss = 0, peakRss = 0, peakVm = 0;
    for (auto _ : state) {
        WriteLineOf(staged, bytes);
        fs::remove(log);
        pid_t pid = tool_bench::Spawn({ORV_SERVICE_TOOL}, sandbox.Environment());
        if (pid <= 0) {
            state.SkipWithError("the tool cannot be started");
            break;
        }
        while (!tool_bench::TraceHas(sandbox.trace, "files change notification"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        startRss = tool_bench::StatusKilobytes(pid, "VmHWM");
        auto arrived = tool_bench::Clock::now();
        fs::rename(staged, commandFile);
        while (!tool_bench::TraceHas(log, logged))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.SetIterationTime(
            std::chrono::duration<double>(tool_bench::Clock::now() - arrived).count());
        peakRss = tool_bench::StatusKilobytes(pid, "VmHWM");
        peakVm = tool_bench::StatusKilobytes(pid, "VmPeak");
        tool_bench::Stop(pid);
        fs::remove(commandFile);
    }
    state.counters["start_rss_kB"] = static_cast<double>(startRss);
    state.counters["peak_rss_kB"] = static_cast<double>(peakRss);
    state.counters["peak_vm_kB"] = static_cast<double>(peakVm);
}

BENCHMARK(PeakMemoryForFirstLine)
    ->Arg(10)
    ->Arg(1 << 20)
    ->Arg(50 << 20)
    ->Arg(std::int64_t{2} << 30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
