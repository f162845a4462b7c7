// One request to the runtime endpoint: connect to its socket (a Unix socket or TCP, see
// endpoint_address.h), send the request, read the
// one-line answer, close. Every step shares one deadline, so an endpoint that never answers
// costs the caller the time-out and no more.
#pragma once

#include <cstdint>
#include <string>

namespace rdx {

// Connects and closes again at once; RDX_OK when the endpoint accepts connections.
std::int32_t ProbeEndpoint(const std::string& socketPath, int timeoutMs);

// Sends line (without its line feed) and then length bytes of data; on RDX_OK, answer holds the
// answer line without its line feed. Otherwise the result is one of the RDX_E_ codes.
std::int32_t ExchangeWithEndpoint(const std::string& socketPath, int timeoutMs,
                                  const std::string& line, const void* data, std::uint32_t length,
                                  std::string* answer);

}  // namespace rdx
