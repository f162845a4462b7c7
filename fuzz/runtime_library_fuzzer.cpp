// The runtime library's side of the protocol: any bytes as the endpoint's answer to one of its
// calls (RdxGetLocalAddress or RdxSyncWriteControlReq), sent in pieces of a chosen size by an
// endpoint in a thread of this process that reads the whole request first and closes after
// answering. The call must end without its time-out, succeed only on an answer the protocol
// allows, and pass a refusal code through unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SlRdxDllCe.h"
#include "SlRdxErrors.h"
#include "fuzz_support.h"
#include "rdx_protocol.h"

namespace {

struct Exchange {
    std::mutex mutex;
    std::string answer;
    std::size_t pieceSize = 0;
    std::size_t dataLength = 0;
};
Exchange gExchange;

bool ReadRequest(int fd, std::size_t dataLength) {
    std::string input;
    char buffer[4096];
    for (;;) {
        std::size_t end = input.find('\n');
        if (end != std::string::npos && input.size() >= end + 1 + dataLength) return true;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        input.append(buffer, static_cast<std::size_t>(got));
    }
}

void Serve(int listener) {
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::string answer;
        std::size_t piece = 0;
        std::size_t dataLength = 0;
        {
            std::lock_guard lock(gExchange.mutex);
            answer = gExchange.answer;
            piece = gExchange.pieceSize;
            dataLength = gExchange.dataLength;
        }
        if (ReadRequest(fd, dataLength)) {
            for (std::size_t at = 0; at < answer.size(); at += piece) {
                std::size_t count = std::min(piece, answer.size() - at);
                if (send(fd, answer.data() + at, count, MSG_NOSIGNAL) != ssize_t(count)) break;
            }
        }
        close(fd);
    }
}

void StartEndpoint() {
    std::string path = fuzz::ScratchDirectory() + "/endpoint.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(listener >= 0);
    FUZZ_CHECK(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(listen(listener, 16) == 0);
    setenv("DEVICE_RUNTIME", path.c_str(), 1);
    std::thread(Serve, listener).detach();
}

// The answer's line as the library reads it: up to the first line feed, which must come within
// the longest line; nothing when there is none.
std::optional<std::string> AnswerLine(const std::string& answer) {
    std::size_t end = answer.find('\n');
    if (end == std::string::npos || end >= rdx::kMaxLine) return std::nullopt;
    return answer.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DEVICE_RUNTIME_TIMEOUT_MS", "20000", 1);
    StartEndpoint();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool write = input.ConsumeBool();
    RuntimeAddress address{};
    address.port = input.ConsumeIntegral<std::uint16_t>();
    const auto runtimeState = input.ConsumeIntegral<std::uint16_t>();
    const auto deviceState = input.ConsumeIntegral<std::uint16_t>();
    std::vector<std::uint8_t> payload(write ? input.ConsumeIntegralInRange<std::size_t>(0, 4096)
                                            : 0);
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::string answer = input.ConsumeRemainingBytesAsString();
    {
        std::lock_guard lock(gExchange.mutex);
        gExchange.answer = answer;
        gExchange.pieceSize = piece;
        gExchange.dataLength = payload.size();
    }

    std::int32_t result = write ? RdxSyncWriteControlReq(&address, runtimeState, deviceState,
                                                         static_cast<std::uint32_t>(payload.size()),
                                                         payload.empty() ? nullptr : payload.data())
                                : RdxGetLocalAddress(&address);

    std::optional<std::string> line = AnswerLine(answer);
    if (!line) {
        FUZZ_CHECK(result == RDX_E_PROTOCOL);
        return 0;
    }
    // A refusal passes its code through, whatever the code; nothing else gives a code.
    if (line->starts_with("error code=")) {
        FUZZ_CHECK(result == RDX_E_PROTOCOL ||
                   (result != RDX_OK && std::strtoll(line->c_str() + 11, nullptr, 10) == result));
        return 0;
    }
    FUZZ_CHECK(result == RDX_OK || result == RDX_E_PROTOCOL);
    if (write) FUZZ_CHECK((result == RDX_OK) == (*line == "ok"));
    if (result == RDX_OK && !write) {
        FUZZ_CHECK(line->starts_with("ok net="));
        std::optional<rdx::NetId> sent = rdx::ParseNetId(line->substr(7));
        FUZZ_CHECK(sent.has_value());
        FUZZ_CHECK(std::memcmp(sent->bytes, address.netId, 6) == 0);
    }
    return 0;
}
