// The runtime link over TCP (DEVICE_RUNTIME=tcp:HOST:PORT) against the same link over a Unix
// socket: every outcome a caller can see is the same code over both.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SlRdxDllCe.h"
#include "SlRdxErrors.h"
#include "child_process.h"
#include "file_bytes.h"
#include "strell_sim_process.h"
#include "temp_dir.h"

namespace {

using orv_test::ReadBytes;

// StrellSim on TCP at a port of the system's choosing, found in its listening line.
class TcpStrellSim {
  public:
    TcpStrellSim(const std::string& dir, std::vector<std::string> options) : dir_(dir) {
        std::vector<std::string> arguments{orv_test::StrellSimProcess::Program(), "--socket",
                                           "tcp:127.0.0.1:0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_.emplace(arguments, std::vector<std::string>{},
                         orv_test::OutputFiles{dir + "/tcp.stdout", dir + "/tcp.stderr"});
    }
    ~TcpStrellSim() {
        if (process_ && process_->Started()) process_->Stop(SIGTERM, 20000);
    }
    // The endpoint's address once it listens, or nothing when it ended or took 20 s.
    std::optional<std::string> Address() {
        const std::string listening = "listening on tcp:127.0.0.1:";
        for (int waited = 0; waited < 20000 && process_->Started(); waited += 10) {
            std::string err = Stderr();
            std::size_t at = err.find(listening);
            std::size_t end = at == std::string::npos ? at : err.find(' ', at + listening.size());
            if (end != std::string::npos) {
                return err.substr(at + std::string("listening on ").size(),
                                  end - at - std::string("listening on ").size());
            }
            if (process_->Ended()) return std::nullopt;
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return std::nullopt;
    }
    std::string Stderr() const { return ReadBytes(dir_ + "/tcp.stderr"); }

  private:
    std::string dir_;
    std::optional<orv_test::ChildProcess> process_;
};

// A loopback port on which nothing listens (bound once and released).
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// What the runtime client does for one state change, and what the endpoint recorded.
struct Exchange {
    int32_t open = INT32_MAX;
    int32_t address = INT32_MAX;
    int32_t write = INT32_MAX;
    std::string record;
    bool operator==(const Exchange&) const = default;
};

void PrintTo(const Exchange& e, std::ostream* out) {
    *out << "open " << e.open << ", address " << e.address << ", write " << e.write << ", record \""
         << e.record << "\"";
}

Exchange RunClient(const std::string& endpoint, const std::string& record) {
    setenv("DEVICE_RUNTIME", endpoint.c_str(), 1);
    Exchange e;
    e.open = RdxPortOpen();
    RuntimeAddress address{};
    e.address = RdxGetLocalAddress(&address);
    if (e.address == RDX_OK) {
        address.port = 851;
        e.write = RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr);
    }
    e.record = ReadBytes(record);
    return e;
}

class TcpTransportTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("DEVICE_RUNTIME_TIMEOUT_MS", "20000", 1); }
    void TearDown() override {
        unsetenv("DEVICE_RUNTIME");
        unsetenv("DEVICE_RUNTIME_TIMEOUT_MS");
    }
    orv_test::TempDir temp_;
    std::string dir_ = temp_.path().string();
};

TEST_F(TcpTransportTest, EndpointOutcomesAreTheSameCodesOverUnixSocketsAndTcp) {
    const std::string kWrite = "write net=5.10.20.30.1.1 port=851 state=5 device=0 length=0\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* timeoutMs;
        Exchange expected;
    } cases[] = {
        {"accepted", {}, "20000", {0, 0, 0, "address\n" + kWrite}},
        {"write refused", {"--fail-write", "-1793"}, "20000", {0, 0, -1793, "address\n" + kWrite}},
        {"address refused", {"--fail-address", "77"}, "20000", {0, 77, INT32_MAX, "address\n"}},
        {"never answers", {"--hang"}, "300", {0, RDX_E_TIMEOUT, INT32_MAX, "address\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("DEVICE_RUNTIME_TIMEOUT_MS", c.timeoutMs, 1);
        std::string unixDir = dir_ + "/unix-" + std::to_string(&c - cases);
        std::string tcpDir = dir_ + "/tcp-" + std::to_string(&c - cases);
        std::filesystem::create_directories(unixDir);
        std::filesystem::create_directories(tcpDir);

        std::vector<std::string> unixOptions = c.options;
        unixOptions.insert(unixOptions.end(), {"--record", unixDir + "/record"});
        orv_test::StrellSimProcess unixSim(unixDir, unixOptions);
        ASSERT_TRUE(unixSim.Start()) << unixSim.Stderr();
        Exchange overUnix = RunClient(unixSim.socketPath(), unixDir + "/record");

        std::vector<std::string> tcpOptions = c.options;
        tcpOptions.insert(tcpOptions.end(), {"--record", tcpDir + "/record"});
        TcpStrellSim tcpSim(tcpDir, tcpOptions);
        std::optional<std::string> address = tcpSim.Address();
        ASSERT_TRUE(address) << tcpSim.Stderr();
        Exchange overTcp = RunClient(*address, tcpDir + "/record");

        EXPECT_EQ(overUnix, c.expected);
        EXPECT_EQ(overTcp, c.expected);
    }
}

TEST_F(TcpTransportTest, NoListenerIsNoEndpointAndAnUnusableAddressIsRefusedUnsent) {
    const std::string closed = "tcp:127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        std::string endpoint;
        int32_t expected;
    } cases[] = {
        {closed, RDX_E_NO_ENDPOINT},
        {"tcp:localhost:" + closed.substr(closed.rfind(':') + 1), RDX_E_NO_ENDPOINT},
        {dir_ + "/nobody.sock", RDX_E_NO_ENDPOINT},
        {"tcp:127.0.0.1", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0.1:", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0.1:0", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0.1:65536", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0.1:+851", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0.256:851", RDX_E_SOCKET_PATH},
        {"tcp:127.0.0:851", RDX_E_SOCKET_PATH},
        {"tcp:controller:851", RDX_E_SOCKET_PATH},
        {"tcp::851", RDX_E_SOCKET_PATH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        setenv("DEVICE_RUNTIME", c.endpoint.c_str(), 1);
        EXPECT_EQ(RdxPortOpen(), c.expected);
        RuntimeAddress address{};
        EXPECT_EQ(RdxGetLocalAddress(&address), c.expected);
        EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr), c.expected);
    }
}

TEST_F(TcpTransportTest, StrellSimListensOnTheLoopbackAddressOnly) {
    for (const char* endpoint : {"tcp:10.1.2.3:0", "tcp:0.0.0.0:0", "tcp:127.0.0.1:x"}) {
        SCOPED_TRACE(endpoint);
        orv_test::ChildProcess sim({orv_test::StrellSimProcess::Program(), "--socket", endpoint},
                                   {}, orv_test::OutputFiles{dir_ + "/out", dir_ + "/err"});
        ASSERT_TRUE(sim.Started());
        sim.Finish(20000);
        EXPECT_TRUE(WIFEXITED(sim.status()) && WEXITSTATUS(sim.status()) == 1);
        EXPECT_NE(ReadBytes(dir_ + "/err").find(endpoint), std::string::npos)
            << ReadBytes(dir_ + "/err");
    }
}

}  // namespace
