// The runtime library against a real StrellSim process, and against small fake endpoints that
// answer what StrellSim never would.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SlRdxDllCe.h"
#include "SlRdxErrors.h"
#include "strell_sim_process.h"
#include "temp_dir.h"

namespace {

using orv_test::ConnectToEndpoint;
using orv_test::ReadBytes;
using orv_test::StrellSimProcess;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A listening socket without a real endpoint behind it: one thread serves one connection the
// way the test says.
class FakeEndpoint {
  public:
    explicit FakeEndpoint(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 8) == 0;
    }
    ~FakeEndpoint() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
        unlink(path_.c_str());
    }
    bool bound() const { return bound_; }

    // Reads the request line, then sends answer and closes.
    void AnswerOnce(std::string answer) {
        thread_ = std::thread([this, answer] {
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string line;
            char c = 0;
            while (line.size() < 512 && recv(client, &c, 1, 0) == 1 && c != '\n') line += c;
            if (!answer.empty()) (void)send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        });
    }
    // Accepts and closes at once, reading nothing.
    void HangUpOnce() {
        thread_ = std::thread([this] {
            int client = accept(fd_, nullptr, nullptr);
            if (client >= 0) close(client);
        });
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

class RuntimeLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        trace_ = dir_ + "/trace";
        record_ = dir_ + "/record";
        setenv("DEVICE_TRACE", trace_.c_str(), 1);
        // Generous for a loaded machine; the tests of the time-out set their own.
        setenv("DEVICE_RUNTIME_TIMEOUT_MS", "20000", 1);
        unsetenv("DEVICE_RUNTIME");
    }
    void TearDown() override {
        sim_.reset();
        unsetenv("DEVICE_TRACE");
        unsetenv("DEVICE_RUNTIME");
        unsetenv("DEVICE_RUNTIME_TIMEOUT_MS");
    }
    // Starts StrellSim with options and points the library at it.
    void StartSim(std::vector<std::string> options) {
        sim_ = std::make_unique<StrellSimProcess>(dir_, std::move(options));
        ASSERT_TRUE(sim_->Start()) << sim_->Stderr();
        setenv("DEVICE_RUNTIME", sim_->socketPath().c_str(), 1);
    }
    // What the runtime client does for one state change: open, address, port 851, write.
    void StartRuntime(int32_t* addressResult, int32_t* writeResult) {
        RdxPortOpen();
        RuntimeAddress address;
        std::memset(&address, 0xAA, sizeof address);
        *addressResult = RdxGetLocalAddress(&address);
        *writeResult = INT32_MAX;
        if (*addressResult != 0) return;
        address.port = 851;
        *writeResult = RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr);
    }

    orv_test::TempDir temp_;
    std::string dir_ = temp_.path().string(), trace_, record_;
    std::unique_ptr<StrellSimProcess> sim_;
};

TEST_F(RuntimeLinkTest, AddressAndWriteCarryTheNetIdAndPortOnTheWire) {
    StartSim({"--net-id", "1.2.3.4.250.6", "--record", record_});
    EXPECT_EQ(RdxPortOpen(), RDX_OK);
    RuntimeAddress address;
    std::memset(&address, 0xAA, sizeof address);
    ASSERT_EQ(RdxGetLocalAddress(&address), RDX_OK);
    const uint8_t expected[6] = {1, 2, 3, 4, 250, 6};
    EXPECT_EQ(std::memcmp(address.netId, expected, 6), 0);
    address.port = 851;
    EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr), RDX_OK);
    char data[4] = {'a', '\n', 0, 'z'};
    EXPECT_EQ(RdxSyncWriteControlReq(&address, 15, 3, sizeof data, data), RDX_OK);

    EXPECT_EQ(ReadBytes(record_),
              "address\n"
              "write net=1.2.3.4.250.6 port=851 state=5 device=0 length=0\n"
              "write net=1.2.3.4.250.6 port=851 state=15 device=3 length=4\n");
    std::string trace = ReadBytes(trace_);
    EXPECT_NE(trace.find(" runtime RdxPortOpen endpoint=" + sim_->socketPath() + " -> 0\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(" runtime RdxGetLocalAddress -> 0 net=1.2.3.4.250.6\n"),
              std::string::npos);
    EXPECT_NE(trace.find(" runtime RdxSyncWriteControlReq net=1.2.3.4.250.6 port=851 state=5 "
                         "device=0 length=0 -> 0\n"),
              std::string::npos);
    EXPECT_EQ(sim_->Stop(), 0);
    EXPECT_EQ(sim_->Stdout(), "");
}

TEST_F(RuntimeLinkTest, TwoRequestsInARowEachReachTheEndpoint) {
    StartSim({"--record", record_});
    for (int round = 0; round < 2; ++round) {
        int32_t addressResult = 0, writeResult = 0;
        StartRuntime(&addressResult, &writeResult);
        EXPECT_EQ(addressResult, RDX_OK);
        EXPECT_EQ(writeResult, RDX_OK);
    }
    const std::string write = "write net=5.10.20.30.1.1 port=851 state=5 device=0 length=0\n";
    EXPECT_EQ(ReadBytes(record_), "address\n" + write + "address\n" + write);
    EXPECT_EQ(Count(ReadBytes(trace_), " runtime RdxPortOpen "), 2u);
}

TEST_F(RuntimeLinkTest, RefusalCodesPassThroughUnchanged) {
    struct Case {
        const char* option;
        int32_t code;
    };
    const Case cases[] = {
        {"--fail-address", -5},  {"--fail-address", INT32_MIN}, {"--fail-address", 7},
        {"--fail-write", -1793}, {"--fail-write", 1861},        {"--fail-write", INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " " << c.code);
        std::filesystem::remove(record_);
        StartSim({c.option, std::to_string(c.code), "--record", record_});
        int32_t addressResult = 0, writeResult = 0;
        StartRuntime(&addressResult, &writeResult);
        bool addressRefused = std::string(c.option) == "--fail-address";
        EXPECT_EQ(addressResult, addressRefused ? c.code : RDX_OK);
        EXPECT_EQ(writeResult, addressRefused ? INT32_MAX : c.code);
        // A refused request was still received.
        EXPECT_EQ(Count(ReadBytes(record_), "\n"), addressRefused ? 1u : 2u);
        EXPECT_EQ(sim_->Stop(), 0);
    }
}

TEST_F(RuntimeLinkTest, WithoutAnEndpointEveryCallFailsAtOnce) {
    std::ofstream(dir_ + "/plain-file") << "not a socket";
    FakeEndpoint stale(dir_ + "/stale.sock");
    ASSERT_TRUE(stale.bound());
    {
        // A socket whose endpoint has gone: the path remains, nobody listens.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = dir_ + "/gone.sock";
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    struct Case {
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {dir_ + "/missing.sock", RDX_E_NO_ENDPOINT},
        {dir_ + "/no-such-dir/strell.sock", RDX_E_NO_ENDPOINT},
        {dir_ + "/plain-file", RDX_E_NO_ENDPOINT},
        {dir_ + "/gone.sock", RDX_E_NO_ENDPOINT},
        {dir_ + "/" + std::string(120, 'x'), RDX_E_SOCKET_PATH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("DEVICE_RUNTIME", c.path.c_str(), 1);
        RuntimeAddress address{};
        EXPECT_EQ(RdxPortOpen(), c.code);
        EXPECT_EQ(RdxGetLocalAddress(&address), c.code);
        EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr), c.code);
    }
    EXPECT_NE(ReadBytes(trace_).find(" runtime RdxGetLocalAddress -> -1\n"), std::string::npos);
}

TEST_F(RuntimeLinkTest, EndpointThatNeverAnswersGivesTheTimeOut) {
    StartSim({"--hang", "--record", record_});
    setenv("DEVICE_RUNTIME_TIMEOUT_MS", "300", 1);
    EXPECT_EQ(RdxPortOpen(), RDX_OK);
    RuntimeAddress address{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RdxGetLocalAddress(&address), RDX_E_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    address.port = 851;
    EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr), RDX_E_TIMEOUT);
    // Both requests arrived; they were only never answered.
    EXPECT_EQ(ReadBytes(record_),
              "address\nwrite net=0.0.0.0.0.0 port=851 state=5 device=0 length=0\n");
    EXPECT_NE(ReadBytes(trace_).find(" runtime RdxGetLocalAddress -> -2\n"), std::string::npos);
    EXPECT_EQ(sim_->Stop(), 0);
}

TEST_F(RuntimeLinkTest, UnusableTimeOutSettingIsTracedAndTheDefaultUsed) {
    setenv("DEVICE_RUNTIME", (dir_ + "/missing.sock").c_str(), 1);
    for (const char* value : {"abc", "0", "-5", "600001", "300ms", " 300"}) {
        SCOPED_TRACE(value);
        setenv("DEVICE_RUNTIME_TIMEOUT_MS", value, 1);
        EXPECT_EQ(RdxPortOpen(), RDX_E_NO_ENDPOINT);
        EXPECT_NE(ReadBytes(trace_).find(std::string(" runtime DEVICE_RUNTIME_TIMEOUT_MS=") +
                                         value + " is not a number of milliseconds"),
                  std::string::npos);
    }
}

TEST_F(RuntimeLinkTest, SignalsDuringACallNeitherCutItShortNorFailIt) {
    // A handler without SA_RESTART, fired every millisecond: every wait meets EINTR.
    struct sigaction onAlarm {};
    onAlarm.sa_handler = [](int) {};
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &onAlarm, &previous), 0);
    itimerval often{{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &often, nullptr), 0);

    StartSim({"--record", record_});
    int32_t addressResult = 0, writeResult = 0;
    for (int round = 0; round < 20; ++round) StartRuntime(&addressResult, &writeResult);
    EXPECT_EQ(addressResult, RDX_OK);
    EXPECT_EQ(writeResult, RDX_OK);

    std::filesystem::remove(record_);
    StartSim({"--hang", "--record", record_});
    setenv("DEVICE_RUNTIME_TIMEOUT_MS", "300", 1);
    RuntimeAddress address{};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RdxGetLocalAddress(&address), RDX_E_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
}

TEST_F(RuntimeLinkTest, AnswersOutsideTheProtocolAreProtocolErrors) {
    struct Case {
        bool address;  // else a write
        std::string answer;
    };
    const Case cases[] = {
        {true, "bogus\n"},
        {true, ""},  // closed without an answer
        {true, "ok\n"},
        {true, "ok net=1.2.3\n"},
        {true, "ok net=1.2.3.4.5.256\n"},
        {true, "ok net=1.2.3.4.5.6"},  // no line feed
        {true, "ok net=1.2.3.4.5.6 \n"},
        {true, "error code=0\n"},
        {true, "error code=12x\n"},
        {true, "error code=99999999999\n"},
        {false, "ok net=1.2.3.4.5.6\n"},
        {false, "error code=\n"},
        {false, "error code=5 \n"},
        {false, "OK\n"},
        {false, std::string(300, 'x')},
    };
    std::string path = dir_ + "/fake.sock";
    setenv("DEVICE_RUNTIME", path.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeEndpoint endpoint(path);
        ASSERT_TRUE(endpoint.bound());
        endpoint.AnswerOnce(c.answer);
        RuntimeAddress address{};
        if (c.address) {
            EXPECT_EQ(RdxGetLocalAddress(&address), RDX_E_PROTOCOL);
        } else {
            EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr), RDX_E_PROTOCOL);
        }
    }
}

TEST_F(RuntimeLinkTest, EndpointThatHangsUpNeverEndsTheCaller) {
    // The default action of SIGPIPE would end this test program.
    signal(SIGPIPE, SIG_DFL);
    std::string path = dir_ + "/fake.sock";
    setenv("DEVICE_RUNTIME", path.c_str(), 1);
    std::vector<char> data(65536, 'd');
    for (int round = 0; round < 10; ++round) {
        FakeEndpoint endpoint(path);
        ASSERT_TRUE(endpoint.bound());
        endpoint.HangUpOnce();
        RuntimeAddress address{};
        int32_t result =
            RdxSyncWriteControlReq(&address, 5, 0, static_cast<uint32_t>(data.size()), data.data());
        EXPECT_TRUE(result == RDX_E_TRANSPORT || result == RDX_E_PROTOCOL) << result;
    }
}

TEST_F(RuntimeLinkTest, UnusableArgumentsAreRefusedBeforeAnythingIsSent) {
    StartSim({"--record", record_});
    RuntimeAddress address{};
    char data[8] = {};
    EXPECT_EQ(RdxGetLocalAddress(nullptr), RDX_E_INVALID_ARGUMENT);
    EXPECT_EQ(RdxSyncWriteControlReq(nullptr, 5, 0, 0, nullptr), RDX_E_INVALID_ARGUMENT);
    EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 4, nullptr), RDX_E_INVALID_ARGUMENT);
    EXPECT_EQ(RdxSyncWriteControlReq(&address, 5, 0, 65537, data), RDX_E_INVALID_ARGUMENT);
    EXPECT_EQ(ReadBytes(record_), "");
}

TEST_F(RuntimeLinkTest, ConnectionsThatSendNothingDoNotHoldUpOthers) {
    StartSim({});
    int silent = ConnectToEndpoint(sim_->socketPath());
    int partial = ConnectToEndpoint(sim_->socketPath());
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    ASSERT_EQ(send(partial, "addr", 4, MSG_NOSIGNAL), 4);
    int32_t addressResult = 0, writeResult = 0;
    StartRuntime(&addressResult, &writeResult);
    EXPECT_EQ(addressResult, RDX_OK);
    EXPECT_EQ(writeResult, RDX_OK);
    close(silent);
    close(partial);
}

TEST_F(RuntimeLinkTest, ClientsAtTheSameTimeAreAllServedAndRecordedWhole) {
    StartSim({"--record", record_});
    constexpr int kClients = 4, kRounds = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                RuntimeAddress address{};
                address.port = 851;
                if (RdxGetLocalAddress(&address) != 0 ||
                    RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(failures, 0);
    std::istringstream record(ReadBytes(record_));
    int addresses = 0, writes = 0;
    for (std::string line; std::getline(record, line);) {
        if (line == "address") {
            ++addresses;
        } else {
            EXPECT_EQ(line, "write net=5.10.20.30.1.1 port=851 state=5 device=0 length=0");
            ++writes;
        }
    }
    EXPECT_EQ(addresses, kClients * kRounds);
    EXPECT_EQ(writes, kClients * kRounds);
}

TEST_F(RuntimeLinkTest, DefaultEndpointLiesUnderTheDeviceRoot) {
    std::string root = dir_ + "/root";
    std::filesystem::create_directory(root);
    sim_ = std::make_unique<StrellSimProcess>(root + "/run", std::vector<std::string>{});
    std::filesystem::create_directory(root + "/run");
    ASSERT_TRUE(sim_->Start()) << sim_->Stderr();
    setenv("DEVICE_ROOT", root.c_str(), 1);
    RuntimeAddress address{};
    EXPECT_EQ(RdxGetLocalAddress(&address), RDX_OK);
    unsetenv("DEVICE_ROOT");
}

}  // namespace
