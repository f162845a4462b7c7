// The runtime library's transport on Win32: TCP over Winsock, with the codes of the Linux
// transport (runtime_link/library/endpoint_exchange.cpp) for the same outcomes. A socket path
// names nothing here (the system's sockets have no Unix-domain family under every Win32
// there is): RDX_E_SOCKET_PATH.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <optional>
#include <string>

#include "SlRdxErrors.h"
#include "endpoint_address.h"
#include "endpoint_exchange.h"
#include "rdx_protocol.h"

namespace rdx {
namespace {

// The end is fixed once per call and shared by connecting, sending and receiving, so the timeout
// bounds the whole exchange and not each step. If connecting takes 400 of 1000 ms, the rest has
// 600.
class Deadline {
  public:
    explicit Deadline(int timeoutMs) : end_(GetTickCount64() + static_cast<ULONGLONG>(timeoutMs)) {}
    int RemainingMs() const {
        ULONGLONG now = GetTickCount64();
        // The comparison comes first because the subtraction is unsigned and would wrap to a huge
        // wait once the end has passed.
        return now < end_ ? static_cast<int>(end_ - now) : 0;
    }

  private:
    ULONGLONG end_;
};

// Winsock for the length of one call, and the call's own socket.
class Connection {
  public:
    // Failure is not reported here: the socket stays INVALID_SOCKET, and Connect turns that into
    // RDX_E_TRANSPORT.
    Connection() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (started_) socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A non-blocking socket makes connect, send and recv return at once, so waiting happens in
        // WaitReady, where the deadline applies.
        u_long nonBlocking = 1;
        if (socket_ != INVALID_SOCKET) ioctlsocket(socket_, FIONBIO, &nonBlocking);
    }
    // The socket must be closed before Winsock is released, and WSACleanup may only match a
    // WSAStartup that succeeded.
    ~Connection() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        if (started_) WSACleanup();
    }
    // A copy would close the same socket and release Winsock a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    SOCKET socket() const { return socket_; }

  private:
    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
};

// Waits until the socket is writable (forWrite) or readable; false when the deadline passes.
bool WaitReady(SOCKET socket, bool forWrite, const Deadline& deadline) {
    fd_set ready;
    // Winsock reports a failed non-blocking connect in this set and not in the writable one.
    // Without it a refused connect would look like a timeout. A true result can therefore also
    // mean failure, and the caller has to ask the socket which it was.
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    int left = deadline.RemainingMs();
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval limit{left / 1000, (left % 1000) * 1000};
    int count =
        select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &limit);
    return count > 0;
}

std::int32_t ConnectionError(int error) {
    switch (error) {
        case WSAECONNREFUSED:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
            return RDX_E_NO_ENDPOINT;
        case WSAEACCES:
            return RDX_E_ACCESS_DENIED;
        case WSAETIMEDOUT:
            return RDX_E_TIMEOUT;
        default:
            return RDX_E_TRANSPORT;
    }
}

// The address is checked before the socket, so text that is not a TCP address with a nonzero port
// gives RDX_E_SOCKET_PATH even when Winsock did not start.
std::int32_t Connect(const Connection& connection, const std::string& endpointText,
                     const Deadline& deadline) {
    std::optional<EndpointAddress> endpoint = ParseEndpointAddress(endpointText);
    if (!endpoint || endpoint->kind != EndpointAddress::Kind::Tcp || endpoint->port == 0) {
        return RDX_E_SOCKET_PATH;
    }
    if (connection.socket() == INVALID_SOCKET) return RDX_E_TRANSPORT;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint->port);
    // The host bytes are copied as they stand and so must already be in network order, while the
    // port is a host-order number that htons converts.
    std::memcpy(&address.sin_addr, endpoint->host, sizeof endpoint->host);
    if (connect(connection.socket(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        0) {
        return RDX_OK;
    }
    // WSAEWOULDBLOCK only means that the connect is still under way; other errors are final.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return ConnectionError(WSAGetLastError());
    if (!WaitReady(connection.socket(), true, deadline)) return RDX_E_TIMEOUT;
    // A refused connect shows in the failure set, with the socket's error saying why.
    int error = 0;
    int size = sizeof error;
    getsockopt(connection.socket(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    return error != 0 ? ConnectionError(error) : RDX_OK;
}

// send may take only part of a chunk, so the loop advances by what was accepted. The 65536 limit
// also keeps the size within the int that send expects.
std::int32_t SendAll(SOCKET socket, const char* bytes, std::size_t size, const Deadline& deadline) {
    while (size > 0) {
        int chunk = static_cast<int>(size < 65536 ? size : 65536);
        int sent = send(socket, bytes, chunk, 0);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            if (!WaitReady(socket, true, deadline)) return RDX_E_TIMEOUT;
            continue;
        }
        return RDX_E_TRANSPORT;
    }
    return RDX_OK;
}

// The newline is not stored in the line, and bytes received after it are dropped. The line and its
// newline must fit in kMaxLine bytes together.
std::int32_t ReceiveLine(SOCKET socket, const Deadline& deadline, std::string* line) {
    char buffer[kMaxLine];
    std::size_t filled = 0;
    for (;;) {
        int got = recv(socket, buffer + filled, static_cast<int>(sizeof buffer - filled), 0);
        if (got > 0) {
            // Only the new bytes are searched, since earlier ones held no newline.
            const char* end =
                static_cast<const char*>(std::memchr(buffer + filled, '\n', std::size_t(got)));
            filled += static_cast<std::size_t>(got);
            if (end != nullptr) {
                line->assign(buffer, static_cast<std::size_t>(end - buffer));
                return RDX_OK;
            }
            // This check must come before the next recv: with no room left it would ask for 0
            // bytes, and a return of 0 would be taken for a close.
            if (filled == sizeof buffer) return RDX_E_PROTOCOL;
            continue;
        }
        if (got == 0) return RDX_E_PROTOCOL;
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
            if (!WaitReady(socket, false, deadline)) return RDX_E_TIMEOUT;
            continue;
        }
        // A connection the endpoint reset after its answer was refused counts like a close.
        return WSAGetLastError() == WSAECONNRESET ? RDX_E_PROTOCOL : RDX_E_TRANSPORT;
    }
}

}  // namespace

// Only the connection is tested: nothing is sent, and the socket closes on return.
std::int32_t ProbeEndpoint(const std::string& socketPath, int timeoutMs) {
    Deadline deadline(timeoutMs);
    Connection connection;
    return Connect(connection, socketPath, deadline);
}

// The request is the line, a newline, then length raw bytes of data, and the answer is a single
// line. The answer is written only when RDX_OK is returned.
std::int32_t ExchangeWithEndpoint(const std::string& socketPath, int timeoutMs,
                                  const std::string& line, const void* data, std::uint32_t length,
                                  std::string* answer) {
    Deadline deadline(timeoutMs);
    Connection connection;
    std::int32_t result = Connect(connection, socketPath, deadline);
    if (result != RDX_OK) return result;
    std::string request = line + "\n";
    result = SendAll(connection.socket(), request.data(), request.size(), deadline);
    if (result == RDX_OK && length > 0) {
        result = SendAll(connection.socket(), static_cast<const char*>(data), length, deadline);
    }
    // A transport error while sending does not end the exchange, because the endpoint may have
    // answered and closed before taking all the data. A complete answer then counts as success;
    // without one, the send error is reported rather than the receive error. A timeout returns at
    // once, as no time is left to read.
    if (result != RDX_OK && result != RDX_E_TRANSPORT) return result;
    std::int32_t received = ReceiveLine(connection.socket(), deadline, answer);
    if (received != RDX_OK) return result != RDX_OK ? result : received;
    return RDX_OK;
}

}  // namespace rdx
