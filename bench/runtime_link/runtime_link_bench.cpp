// Requests per second through libSlRdxDllCe against a running StrellSim: each call, and the
// whole sequence of one runtime start (open, address, state change). Rates are per second of
// wall-clock time, since the caller waits for the endpoint.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "SlRdxDllCe.h"
#include "strell_sim_process.h"

namespace {

using orv_test::StrellSimProcess;

// One endpoint for the whole run, in a directory of its own.
class Endpoint {
  public:
    Endpoint() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rtlbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        sim_ = std::make_unique<StrellSimProcess>(dir_, std::vector<std::string>{});
        if (sim_->Start()) setenv("DEVICE_RUNTIME", sim_->socketPath().c_str(), 1);
    }
    ~Endpoint() {
        sim_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

  private:
    std::string dir_;
    std::unique_ptr<StrellSimProcess> sim_;
};

Endpoint& TheEndpoint() {
    static Endpoint endpoint;
    return endpoint;
}

void BM_PortOpen(benchmark::State& state) {
    TheEndpoint();
    for (auto _ : state) {
        if (RdxPortOpen() != 0) state.SkipWithError("RdxPortOpen failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GetLocalAddress(benchmark::State& state) {
    TheEndpoint();
    RuntimeAddress address{};
    for (auto _ : state) {
        if (RdxGetLocalAddress(&address) != 0) state.SkipWithError("RdxGetLocalAddress failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SyncWriteControlReq(benchmark::State& state) {
    TheEndpoint();
    RuntimeAddress address{};
    address.port = 851;
    for (auto _ : state) {
        if (RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr) != 0) {
            state.SkipWithError("RdxSyncWriteControlReq failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// What one runtime start costs the caller: three calls, three connections.
void BM_RuntimeStartSequence(benchmark::State& state) {
    TheEndpoint();
    for (auto _ : state) {
        RdxPortOpen();
        RuntimeAddress address{};
        if (RdxGetLocalAddress(&address) != 0) state.SkipWithError("address failed");
        address.port = 851;
        if (RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr) != 0) {
            state.SkipWithError("state change failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PortOpen)->UseRealTime();
BENCHMARK(BM_GetLocalAddress)->UseRealTime();
BENCHMARK(BM_SyncWriteControlReq)->UseRealTime();
BENCHMARK(BM_RuntimeStartSequence)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
