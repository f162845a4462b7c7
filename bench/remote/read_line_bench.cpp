// Read line over a first line of 1 MiB: 4096 pieces of 128 code units.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_dir.h"
#include "mfc_stdio_file.h"
#include "support/wide_string.h"

namespace {

void BM_ReadLineOf1MiB(benchmark::State& state) {
    BenchDeviceRoot root;
    std::string path = root.root() + "/long.dev";
    constexpr std::size_t kBytes = 1 << 20;
    { std::ofstream(path, std::ios::binary) << std::string(kBytes, 'a') << std::string("\n\0", 2); }
    std::u16string widePath = device::WideFromUtf8(path);
    for (auto _ : state) {
        CStdioFile file;
        file.Open(widePath.c_str(), CFile::modeRead | CFile::typeText);
        CString line;
        file.ReadString(line);
        benchmark::DoNotOptimize(line.GetLength());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBytes));
}
BENCHMARK(BM_ReadLineOf1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
