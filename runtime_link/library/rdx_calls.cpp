// The library's three calls over the endpoint exchange. The library keeps no state between
// calls: every call resolves the endpoint and its time-out anew and uses a connection of its own.
#include <cstddef>
#include <string>

#include "SlRdxDllCe.h"
#include "SlRdxErrors.h"
#include "endpoint_exchange.h"
#include "rdx_protocol.h"
#include "support/trace.h"

// Callers pass the record as the device lays it out: six bytes of network id, then the port.
static_assert(sizeof(RuntimeAddress) == 8 && offsetof(RuntimeAddress, port) == 6);

namespace {

// The endpoint's answer to one request: its refusal code, or RDX_OK with the answer parsed.
std::int32_t Ask(const std::string& line, const void* data, std::uint32_t length,
                 rdx::Answer* answer) {
    std::string text;
    std::int32_t result =
        rdx::ExchangeWithEndpoint(rdx::EndpointPath(), rdx::TimeoutMs(), line, data, length, &text);
    if (result != RDX_OK) return result;
    auto parsed = rdx::ParseAnswer(text);
    if (!parsed) return RDX_E_PROTOCOL;
    *answer = *parsed;
    return answer->code;
}

}  // namespace

extern "C" int32_t RdxPortOpen(void) {
    std::string path = rdx::EndpointPath();
    std::int32_t result = rdx::ProbeEndpoint(path, rdx::TimeoutMs());
    device::Trace("runtime", "RdxPortOpen endpoint=%s -> %d", path.c_str(), result);
    return result;
}

extern "C" int32_t RdxGetLocalAddress(RuntimeAddress* address) {
    if (address == nullptr) {
        device::Trace("runtime", "RdxGetLocalAddress without an address record -> %d",
                      RDX_E_INVALID_ARGUMENT);
        return RDX_E_INVALID_ARGUMENT;
    }
    rdx::Answer answer;
    std::int32_t result = Ask(rdx::FormatRequest({}), nullptr, 0, &answer);
    if (result == RDX_OK && !answer.net) result = RDX_E_PROTOCOL;
    if (result != RDX_OK) {
        device::Trace("runtime", "RdxGetLocalAddress -> %d", result);
        return result;
    }
    for (int i = 0; i < 6; ++i) address->netId[i] = answer.net->bytes[i];
    device::Trace("runtime", "RdxGetLocalAddress -> 0 net=%s",
                  rdx::FormatNetId(*answer.net).c_str());
    return RDX_OK;
}

extern "C" int32_t RdxSyncWriteControlReq(RuntimeAddress* address, uint16_t runtimeState,
                                          uint16_t deviceState, uint32_t dataLength, void* data) {
    if (address == nullptr || (dataLength > 0 && data == nullptr) || dataLength > rdx::kMaxData) {
        device::Trace("runtime",
                      "RdxSyncWriteControlReq refused: address %s, length %u, data %s -> %d",
                      address == nullptr ? "missing" : "given", dataLength,
                      data == nullptr ? "missing" : "given", RDX_E_INVALID_ARGUMENT);
        return RDX_E_INVALID_ARGUMENT;
    }
    rdx::Request request;
    request.kind = rdx::Request::Kind::Write;
    for (int i = 0; i < 6; ++i) request.net.bytes[i] = address->netId[i];
    request.port = address->port;
    request.runtimeState = runtimeState;
    request.deviceState = deviceState;
    request.length = dataLength;
    std::string line = rdx::FormatRequest(request);
    rdx::Answer answer;
    std::int32_t result = Ask(line, data, dataLength, &answer);
    if (result == RDX_OK && answer.net) result = RDX_E_PROTOCOL;
    // The request's fields as they went on the wire, without the leading "write ".
    device::Trace("runtime", "RdxSyncWriteControlReq %s -> %d", line.substr(6).c_str(), result);
    return result;
}
