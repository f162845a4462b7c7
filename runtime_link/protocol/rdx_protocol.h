// The wire protocol between the runtime library and a runtime endpoint (see README.md):
// one request per connection, a line of ASCII text ending in a line feed, then for a write the
// data bytes; the endpoint answers with one line and closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rdx {

// Longest request or answer line, line feed included.
inline constexpr std::size_t kMaxLine = 256;
// Most data bytes a write request may carry.
inline constexpr std::uint32_t kMaxData = 65536;
inline constexpr int kDefaultTimeoutMs = 5000;

struct NetId {
    std::uint8_t bytes[6];
};

std::string FormatNetId(const NetId& id);
// Six decimal fields 0..255 separated by dots, nothing else.
std::optional<NetId> ParseNetId(std::string_view text);
// A signed 32-bit decimal number, nothing else.
std::optional<std::int32_t> ParseCode(std::string_view text);

struct Request {
    enum class Kind { Address, Write };
    Kind kind = Kind::Address;
    NetId net{};
    std::uint16_t port = 0;
    std::uint16_t runtimeState = 0;
    std::uint16_t deviceState = 0;
    std::uint32_t length = 0;
};

// "address" or "write net=N port=P state=S device=D length=L", without the line feed.
std::string FormatRequest(const Request& request);
std::optional<Request> ParseRequest(std::string_view line);

struct Answer {
    std::int32_t code = 0;  // 0: accepted
    std::optional<NetId> net;
};

// "ok", "ok net=N" or "error code=C" (C non-zero), without the line feed.
std::string FormatAnswer(const Answer& answer);
std::optional<Answer> ParseAnswer(std::string_view line);

// The endpoint's socket: DEVICE_RUNTIME, else <device root>/run/strell.sock.
std::string EndpointPath();
// DEVICE_RUNTIME_TIMEOUT_MS when it is a whole number from 1 to 600000; the default when it is
// unset or empty, and (with a trace line) when it is anything else.
int TimeoutMs();

}  // namespace rdx
