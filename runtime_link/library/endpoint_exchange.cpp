#include "endpoint_exchange.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "SlRdxErrors.h"
#include "endpoint_address.h"
#include "kernel/unique_fd.h"
#include "rdx_protocol.h"

namespace rdx {
namespace {

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class Deadline {
  public:
    explicit Deadline(int timeoutMs)
        : end_(NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000) {}
    // Rounded up, so that a wait for the remaining time never ends before the deadline.
    int RemainingMs() const {
        std::int64_t left = end_ - NowNs();
        return left > 0 ? static_cast<int>((left + 999999) / 1000000) : 0;
    }

  private:
    std::int64_t end_;
};

// A fresh socket of the library's own, closed with its owner.
class Socket {
  public:
    explicit Socket(int family)
        : fd_(socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    int fd() const { return fd_.get(); }

  private:
    device::UniqueFd fd_;
};

// Waits until fd is ready for events; false when the deadline passes first.
bool WaitReady(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = poll(&entry, 1, deadline.RemainingMs());
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

std::int32_t ConnectionError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ECONNREFUSED:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENOTSOCK:
        case EPROTOTYPE:
            return RDX_E_NO_ENDPOINT;
        case EACCES:
        case EPERM:
            return RDX_E_ACCESS_DENIED;
        case ENAMETOOLONG:
            return RDX_E_SOCKET_PATH;
        case ETIMEDOUT:
            return RDX_E_TIMEOUT;
        default:
            return RDX_E_TRANSPORT;
    }
}

std::int32_t ConnectUnix(const Socket& socket, const std::string& path, const Deadline& deadline) {
    if (socket.fd() < 0) return RDX_E_TRANSPORT;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return RDX_E_SOCKET_PATH;
    std::memcpy(address.sun_path, path.data(), path.size());
    for (;;) {
        if (connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            return RDX_OK;
        }
        if (errno == EISCONN) return RDX_OK;
        if (errno == EINTR) continue;
        // A listener with a full backlog: a Unix socket cannot be polled for room, so retry.
        if (errno == EAGAIN) {
            if (deadline.RemainingMs() == 0) return RDX_E_TIMEOUT;
            timespec pause{0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        return ConnectionError(errno);
    }
}

// A TCP connect in progress is waited for within the deadline; its outcome is the socket's
// error then.
std::int32_t ConnectTcp(const Socket& socket, const EndpointAddress& endpoint,
                        const Deadline& deadline) {
    if (socket.fd() < 0) return RDX_E_TRANSPORT;
    if (endpoint.port == 0) return RDX_E_SOCKET_PATH;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.host, sizeof endpoint.host);
    int result;
    do {
        result = connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return RDX_OK;
    if (errno != EINPROGRESS) return ConnectionError(errno);
    if (!WaitReady(socket.fd(), POLLOUT, deadline)) return RDX_E_TIMEOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return RDX_E_TRANSPORT;
    return error == 0 ? RDX_OK : ConnectionError(error);
}

// A socket of the endpoint's kind, connected; the result is RDX_OK or the failure's code.
std::int32_t Connect(const std::string& endpointText, const Deadline& deadline,
                     std::optional<Socket>* socket) {
    std::optional<EndpointAddress> endpoint = ParseEndpointAddress(endpointText);
    if (!endpoint) return RDX_E_SOCKET_PATH;
    if (endpoint->kind == EndpointAddress::Kind::Tcp) {
        socket->emplace(AF_INET);
        return ConnectTcp(**socket, *endpoint, deadline);
    }
    socket->emplace(AF_UNIX);
    return ConnectUnix(**socket, endpoint->path, deadline);
}

std::int32_t SendAll(int fd, const char* bytes, std::size_t size, const Deadline& deadline) {
    while (size > 0) {
        // MSG_NOSIGNAL: an endpoint that went away must give an error code, never SIGPIPE.
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLOUT, deadline)) return RDX_E_TIMEOUT;
            continue;
        }
        return RDX_E_TRANSPORT;
    }
    return RDX_OK;
}

std::int32_t ReceiveLine(int fd, const Deadline& deadline, std::string* line) {
    char buffer[kMaxLine];
    std::size_t filled = 0;
    for (;;) {
        ssize_t got = recv(fd, buffer + filled, sizeof buffer - filled, MSG_DONTWAIT);
        if (got > 0) {
            const char* end =
                static_cast<const char*>(std::memchr(buffer + filled, '\n', std::size_t(got)));
            filled += static_cast<std::size_t>(got);
            if (end != nullptr) {
                line->assign(buffer, static_cast<std::size_t>(end - buffer));
                return RDX_OK;
            }
            if (filled == sizeof buffer) return RDX_E_PROTOCOL;
            continue;
        }
        if (got == 0) return RDX_E_PROTOCOL;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitReady(fd, POLLIN, deadline)) return RDX_E_TIMEOUT;
            continue;
        }
        return RDX_E_TRANSPORT;
    }
}

}  // namespace

std::int32_t ProbeEndpoint(const std::string& socketPath, int timeoutMs) {
    Deadline deadline(timeoutMs);
    std::optional<Socket> socket;
    return Connect(socketPath, deadline, &socket);
}

std::int32_t ExchangeWithEndpoint(const std::string& socketPath, int timeoutMs,
                                  const std::string& line, const void* data, std::uint32_t length,
                                  std::string* answer) {
    Deadline deadline(timeoutMs);
    std::optional<Socket> socket;
    std::int32_t result = Connect(socketPath, deadline, &socket);
    if (result != RDX_OK) return result;
    std::string request = line + "\n";
    result = SendAll(socket->fd(), request.data(), request.size(), deadline);
    if (result == RDX_OK && length > 0) {
        result = SendAll(socket->fd(), static_cast<const char*>(data), length, deadline);
    }
    // An endpoint may refuse and close before it has read everything: its answer still counts.
    if (result != RDX_OK && result != RDX_E_TRANSPORT) return result;
    std::int32_t received = ReceiveLine(socket->fd(), deadline, answer);
    if (received != RDX_OK) return result != RDX_OK ? result : received;
    return RDX_OK;
}

}  // namespace rdx
