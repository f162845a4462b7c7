#include <cstdint>

#include "SlRdxDllCe.h"
#include "event_log.h"
#include "remote_command.h"
#include "runtime_client.h"

namespace {

constexpr std::uint16_t kRuntimePort = 851;
constexpr std::uint16_t kRuntimeStateRun = 5;
constexpr std::uint16_t kRuntimeStateConfig = 15;

}  // namespace

int StartStopSL(int requestType) {
    WriteLog(TEXT("Entering StartStopSL Function"));
    RdxPortOpen();

    RuntimeAddress address{};
    std::int32_t result = RdxGetLocalAddress(&address);
    if (result != 0) {
        WriteLog(FormatLogText(TEXT("Error: RdxGetLocalAddress: Code %d"), result));
        return 0;
    }
    address.port = kRuntimePort;

    std::uint16_t runtimeState;
    if (requestType == RestartRuntime) {
        runtimeState = kRuntimeStateRun;
    } else if (requestType == ConfigureRuntime) {
        runtimeState = kRuntimeStateConfig;
    } else {
        return 0;  // no runtime state belongs to any other request: nothing is sent
    }

    result = RdxSyncWriteControlReq(&address, runtimeState, 0, 0, nullptr);
    if (result != 0) {
        WriteLog(FormatLogText(TEXT("Error: RdxSyncWriteControlReq: Code %d"), result));
        return 0;
    }
    return 1;
}
