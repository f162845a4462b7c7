// Where the runtime endpoint listens, as DEVICE_RUNTIME (or StrellSim's --socket) names it:
// the path of a Unix-domain socket, or "tcp:HOST:PORT" for a TCP listener, HOST an IPv4
// address in four decimal numbers or "localhost", PORT a decimal number 0..65535 (0: a
// listener lets the system choose; a client cannot connect to it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rdx {

inline constexpr std::string_view kTcpPrefix = "tcp:";

struct EndpointAddress {
    enum class Kind { UnixSocket, Tcp };
    Kind kind = Kind::UnixSocket;
    std::string path;                     // UnixSocket
    std::uint8_t host[4] = {0, 0, 0, 0};  // Tcp, in network order
    std::uint16_t port = 0;               // Tcp
};

// Nothing for text that begins with "tcp:" but names no usable host and port; any other text
// is a socket path, checked by the transport.
std::optional<EndpointAddress> ParseEndpointAddress(std::string_view text);

// "tcp:A.B.C.D:PORT".
std::string FormatTcpAddress(const std::uint8_t (&host)[4], std::uint16_t port);

}  // namespace rdx
