// StrellSim's side of the protocol: any bytes as a client's request, sent in pieces of a chosen
// size to the endpoint's own server loop (strellsim::Server), which runs in a thread of this
// process. The client then ends its sending and waits for the endpoint to close. The endpoint
// must answer exactly a whole well-formed request (its line, then its data bytes), and close
// every connection without an answer otherwise; it must never leave one open.
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "rdx_protocol.h"
#include "sim_server.h"

namespace {

constexpr int kCloseWaitMs = 10000;
std::string gSocketPath;

int Connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, gSocketPath.c_str(), gSocketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

void StartEndpoint() {
    gSocketPath = fuzz::ScratchDirectory() + "/strell.sock";
    strellsim::Options options;
    options.socketPath = gSocketPath;
    std::thread([options] {
        static strellsim::Server server(options);
        server.Run();
    }).detach();
    for (int attempt = 0; attempt < 500; ++attempt) {
        int fd = Connect();
        if (fd >= 0) {
            close(fd);
            return;
        }
        usleep(10000);
    }
    std::fprintf(stderr, "strell_sim fuzzer: the endpoint does not listen on %s\n",
                 gSocketPath.c_str());
    std::abort();
}

// The answer the endpoint owes to these bytes: none unless they begin with a well-formed
// request line of at most kMaxLine bytes followed by all the data it announces.
std::string ExpectedAnswer(const std::string& bytes) {
    std::size_t end = bytes.find('\n');
    if (end == std::string::npos || end >= rdx::kMaxLine) return {};
    std::optional<rdx::Request> request = rdx::ParseRequest(std::string_view(bytes).substr(0, end));
    if (!request || bytes.size() < end + 1 + request->length) return {};
    return request->kind == rdx::Request::Kind::Address ? "ok net=5.10.20.30.1.1\n" : "ok\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEndpoint();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 512);
    const std::string request = input.ConsumeRemainingBytesAsString();

    int fd = Connect();
    FUZZ_CHECK(fd >= 0);
    // The endpoint may close as soon as it has had enough; the rest then cannot be sent.
    for (std::size_t at = 0; at < request.size(); at += piece) {
        std::size_t count = std::min(piece, request.size() - at);
        if (send(fd, request.data() + at, count, MSG_NOSIGNAL) != ssize_t(count)) break;
    }
    shutdown(fd, SHUT_WR);
    std::string answer;
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        FUZZ_CHECK(poll(&entry, 1, kCloseWaitMs) == 1);  // else the endpoint keeps it open
        char buffer[512];
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    FUZZ_CHECK(answer == ExpectedAnswer(request));
    return 0;
}
