#include "sim_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "endpoint_address.h"

namespace strellsim {
namespace {

// A connection that has not sent a whole request by then is closed.
constexpr std::int64_t kIdleMs = 30000;
// Beyond this many open connections the oldest one is closed to make room.
constexpr std::size_t kMaxConnections = 128;

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Complain(const std::string& text) { std::fprintf(stderr, "StrellSim: %s\n", text.c_str()); }

bool FillAddress(const std::string& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// True when some process accepts connections on the socket at path.
bool SomeoneListens(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(path, &address)) return false;
    device::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return false;
    int result = connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return result == 0 || errno == EAGAIN;
}

}  // namespace

Server::~Server() {
    if (listenFd_.valid() && !tcp_) {
        listenFd_.reset();
        // Remove the socket only while it is still ours, not one a later endpoint put there.
        struct stat now {};
        if (lstat(options_.socketPath.c_str(), &now) == 0 && now.st_dev == socketDevice_ &&
            now.st_ino == socketInode_) {
            unlink(options_.socketPath.c_str());
        }
    }
}

bool Server::OpenRecord() {
    if (options_.recordFile.empty()) return true;
    recordFd_.reset(
        open(options_.recordFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!recordFd_.valid()) {
        Complain("cannot open the record " + options_.recordFile + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Listens on the loopback address only: the endpoint stands in for a runtime on the same device.
// Port 0 lets the system choose; the listening line names the port taken.
bool Server::ListenTcp(const rdx::EndpointAddress& endpoint) {
    if (endpoint.host[0] != 127) {
        Complain("listens on the loopback address only (127.x.x.x or localhost), not " +
                 options_.socketPath);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.host, sizeof endpoint.host);
    listenFd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int reuse = 1;
    socklen_t size = sizeof address;
    if (!listenFd_.valid() ||
        setsockopt(listenFd_.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        bind(listenFd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_.get(), 128) != 0 ||
        getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Complain("cannot listen on " + options_.socketPath + ": " + std::strerror(errno));
        listenFd_.reset();
        return false;
    }
    tcp_ = true;
    options_.socketPath = rdx::FormatTcpAddress(endpoint.host, ntohs(address.sin_port));
    return true;
}

// Binds under a temporary name and renames it into place once it listens, so the socket
// path never names a socket that refuses connections.
bool Server::Listen() {
    std::optional<rdx::EndpointAddress> endpoint = rdx::ParseEndpointAddress(options_.socketPath);
    if (!endpoint) {
        Complain("not an address: " + options_.socketPath +
                 " (expected tcp:HOST:PORT, HOST four numbers or localhost)");
        return false;
    }
    if (endpoint->kind == rdx::EndpointAddress::Kind::Tcp) return ListenTcp(*endpoint);
    const std::string& path = options_.socketPath;
    const std::string temporary = path + "." + std::to_string(getpid());
    sockaddr_un address;
    if (!FillAddress(temporary, &address)) {
        Complain("socket path too long (at most " + std::to_string(sizeof address.sun_path - 12) +
                 " bytes): " + path);
        return false;
    }
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            Complain(path + " exists and is not a socket; not replacing it");
            return false;
        }
        if (SomeoneListens(path)) {
            Complain("another endpoint already listens on " + path);
            return false;
        }
    }
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
            Complain("cannot create the directory " + parent + ": " + std::strerror(errno));
            return false;
        }
    }
    listenFd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    unlink(temporary.c_str());
    if (!listenFd_.valid() ||
        bind(listenFd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_.get(), 128) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        Complain("cannot listen on " + path + ": " + std::strerror(errno));
        unlink(temporary.c_str());
        listenFd_.reset();
        return false;
    }
    struct stat mine {};
    if (lstat(path.c_str(), &mine) == 0) {
        socketDevice_ = mine.st_dev;
        socketInode_ = mine.st_ino;
    }
    return true;
}

int Server::Run() {
    signal(SIGPIPE, SIG_IGN);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    signalFd_.reset(signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd_.valid()) {
        Complain(std::string("cannot watch for signals: ") + std::strerror(errno));
        return 1;
    }
    if (!OpenRecord() || !Listen()) return 1;
    Complain("listening on " + options_.socketPath + " (net id " +
             rdx::FormatNetId(options_.netId) + ")");

    for (;;) {
        std::vector<pollfd> watched{{signalFd_.get(), POLLIN, 0}, {listenFd_.get(), POLLIN, 0}};
        std::int64_t now = NowMs();
        std::int64_t nearest = -1;
        for (const Connection& connection : connections_) {
            watched.push_back({connection.fd.get(), POLLIN, 0});
            if (!connection.held && (nearest < 0 || connection.idleDeadlineMs < nearest)) {
                nearest = connection.idleDeadlineMs;
            }
        }
        int timeout = nearest < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(nearest - now, 0));
        int ready = poll(watched.data(), watched.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            Complain(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        if (watched[0].revents != 0) return 0;
        // Walk backwards so that dropping a connection keeps the earlier indexes valid.
        now = NowMs();
        for (std::size_t i = connections_.size(); i-- > 0;) {
            short events = watched[i + 2].revents;
            bool keep = events == 0 ? connections_[i].held || connections_[i].idleDeadlineMs > now
                                    : Serve(connections_[i]);
            if (!keep) Drop(i);
        }
        if (watched[1].revents != 0) Accept();
    }
}

void Server::Accept() {
    for (;;) {
        device::UniqueFd fd(
            accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Complain(std::string("accept failed: ") + std::strerror(errno));
            }
            return;
        }
        if (connections_.size() >= kMaxConnections) Drop(0);
        connections_.push_back(Connection{std::move(fd), {}, 0, {}, false, NowMs() + kIdleMs});
        // A client usually sends its request right after connecting: serve it without
        // another round of poll.
        if (!Serve(connections_.back())) Drop(connections_.size() - 1);
    }
}

bool Server::Serve(Connection& connection) {
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(connection.fd.get(), buffer, sizeof buffer, 0);
        if (got == 0) return false;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (connection.held) continue;
        connection.input.append(buffer, static_cast<std::size_t>(got));
        if (connection.needed == 0) {
            std::size_t end = connection.input.find('\n');
            if (end == std::string::npos && connection.input.size() < rdx::kMaxLine) continue;
            std::optional<rdx::Request> request;
            if (end != std::string::npos && end < rdx::kMaxLine) {
                request = rdx::ParseRequest(std::string_view(connection.input).substr(0, end));
            }
            if (!request) {
                Complain("dropped a malformed request");
                return false;
            }
            connection.request = *request;
            connection.needed = end + 1 + request->length;
        }
        if (connection.input.size() < connection.needed) continue;
        Record(connection.request);
        if (options_.hang) {
            connection.held = true;
            connection.input.clear();
            continue;
        }
        Answer(connection);
        return false;
    }
}

void Server::Answer(const Connection& connection) {
    rdx::Answer answer;
    if (connection.request.kind == rdx::Request::Kind::Address) {
        answer.code = options_.failAddress;
        if (answer.code == 0) answer.net = options_.netId;
    } else {
        answer.code = options_.failWrite;
    }
    std::string line = rdx::FormatAnswer(answer) + "\n";
    // The answer is far smaller than a socket buffer, so it goes out in one send or not at all.
    ssize_t sent = send(connection.fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != static_cast<ssize_t>(line.size())) Complain("a client left before its answer");
}

void Server::Record(const rdx::Request& request) {
    if (!recordFd_.valid()) return;
    std::string line = rdx::FormatRequest(request) + "\n";
    if (write(recordFd_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        Complain("cannot append to the record " + options_.recordFile + ": " +
                 std::strerror(errno));
    }
}

void Server::Drop(std::size_t index) {
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace strellsim
