// Start-up of the real OrvLmServiceTool with no display: the time from process start until
// its tray icon is registered, and its resident memory once it runs.
#include <benchmark/benchmark.h>

#include "tool_start_up.h"

namespace {

void StartUpToIcon(benchmark::State& state) {
    tool_bench::ToolSandbox sandbox("orvlm-bench");
    tool_bench::MeasureStartUp(state, sandbox, sandbox.Environment(), "shell icon add");
}

BENCHMARK(StartUpToIcon)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
