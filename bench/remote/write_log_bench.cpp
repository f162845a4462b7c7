// WriteLog against the least a durable append can cost: open, seek to the end, write, fsync,
// close, with the same line. The ratio says what the layer (leases, the time stamp, UTF-16)
// adds on top of the storage itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench_dir.h"
#include "event_log.h"

namespace {

constexpr char16_t kMessage[] = u"Watch dir has been changed.";

// The bytes of one log line: 51 code units.
std::string LineBytes() {
    std::u16string line = u"(05/03/2024 14:07:09): " + std::u16string(kMessage) + u"\n";
    std::string bytes;
    for (char16_t unit : line) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void MinimalAppend(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    lseek(fd, 0, SEEK_END);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
}

void BM_WriteLog(benchmark::State& state) {
    BenchDeviceRoot root;
    for (auto _ : state) WriteLog(kMessage);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteLog)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MinimalAppendLoop(benchmark::State& state) {
    BenchDeviceRoot root;
    std::string bytes = LineBytes();
    for (auto _ : state) MinimalAppend(root.LogPath(), bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinimalAppendLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both in turn, so that both meet the same state of the storage; "ratio" is WriteLog's time
// per line over the minimal loop's.
void BM_WriteLogOverMinimalLoop(benchmark::State& state) {
    BenchDeviceRoot root;
    std::string bytes = LineBytes();
    std::string minimalPath = root.LogDirectory() + "/minimal.log";
    std::chrono::nanoseconds inWriteLog{0}, inMinimal{0};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        WriteLog(kMessage);
        auto middle = std::chrono::steady_clock::now();
        MinimalAppend(minimalPath, bytes);
        inMinimal += std::chrono::steady_clock::now() - middle;
        inWriteLog += middle - start;
    }
    double lines = static_cast<double>(state.iterations());
    state.counters["writelog_lines_per_s"] =
        lines / std::chrono::duration<double>(inWriteLog).count();
    state.counters["minimal_lines_per_s"] =
        lines / std::chrono::duration<double>(inMinimal).count();
    state.counters["ratio"] = static_cast<double>(inWriteLog.count()) /
                              static_cast<double>(std::max<long long>(inMinimal.count(), 1));
}
BENCHMARK(BM_WriteLogOverMinimalLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
