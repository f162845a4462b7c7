// StrellSim as a program: its command line, its exit statuses and its socket's life.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "strell_sim_process.h"
#include "temp_dir.h"

namespace {

using orv_test::ConnectToEndpoint;
using orv_test::ReadBytes;
using orv_test::StrellSimProcess;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs StrellSim to its end with stdout and stderr captured.
Outcome RunStrellSim(const std::string& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), StrellSimProcess::Program());
    orv_test::ChildProcess child(arguments, {}, orv_test::OutputFiles{dir + "/out", dir + "/err"});
    if (!child.Started()) return {-1, "", ""};
    child.Finish(60000);
    int status = child.status();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            ReadBytes(dir + "/out"), ReadBytes(dir + "/err")};
}

// Everything the endpoint sends until it closes (or 20 s pass).
std::string ReceiveToEnd(int fd) {
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) text.append(buffer, std::size_t(got));
    return text;
}

class StrellSimTest : public ::testing::Test {
  protected:
    orv_test::TempDir temp_;
    std::string dir_ = temp_.path().string();
};

TEST_F(StrellSimTest, BadCommandLinesExitWithStatus2AndTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--net-id", "1.2.3"},
        {"--net-id", "1.2.3.4.5.256"},
        {"--net-id", "1.2.3.4.5.6."},
        {"--fail-write", "0"},
        {"--fail-address", "abc"},
        {"--fail-write", "2147483648"},
        {"--fail-write"},
        {"--socket"},
        {"--socket="},
        {"--hang=yes"},
        {"--bogus"},
        {"extra"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        std::vector<std::string> withSocket = arguments;
        Outcome outcome = RunStrellSim(dir_, withSocket);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("StrellSim: "), std::string::npos);
        EXPECT_NE(outcome.err.find("Usage: StrellSim"), std::string::npos);
    }
}

TEST_F(StrellSimTest, HelpGoesToStdout) {
    Outcome outcome = RunStrellSim(dir_, {"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("Usage: StrellSim", 0), 0u);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(StrellSimTest, EndsCleanlyOnTermAndInterruptAndRemovesItsSocket) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StrellSimProcess sim(dir_, {"--fail-write=-3", "--net-id=9.9.9.9.9.9"});
        ASSERT_TRUE(sim.Start()) << sim.Stderr();
        EXPECT_EQ(sim.Stop(signal), 0);
        EXPECT_FALSE(std::filesystem::exists(sim.socketPath()));
        EXPECT_EQ(sim.Stdout(), "");
    }
}

TEST_F(StrellSimTest, NeverReplacesAFileOrARunningEndpointButAStaleSocket) {
    std::string path = dir_ + "/strell.sock";
    std::ofstream(path) << "keep me";
    Outcome onFile = RunStrellSim(dir_, {"--socket", path});
    EXPECT_EQ(onFile.status, 1);
    EXPECT_EQ(ReadBytes(path), "keep me");
    std::filesystem::remove(path);

    {
        // Left behind by an endpoint that was killed: a socket nobody listens on.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    StrellSimProcess first(dir_, {});
    ASSERT_TRUE(first.Start()) << first.Stderr();
    Outcome second = RunStrellSim(dir_, {"--socket", path});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("already listens"), std::string::npos) << second.err;
    // The running endpoint keeps its socket.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(first.Stop(), 0);
}

TEST_F(StrellSimTest, MalformedRequestsAreDroppedWithoutAnAnswer) {
    std::string record = dir_ + "/record";
    StrellSimProcess sim(dir_, {"--record", record});
    ASSERT_TRUE(sim.Start()) << sim.Stderr();
    const std::string cases[] = {
        "bogus\n",
        "address extra\n",
        "ADDRESS\n",
        "write net=1.2.3 port=851 state=5 device=0 length=0\n",
        "write net=1.2.3.4.5.6 port=65536 state=5 device=0 length=0\n",
        "write net=1.2.3.4.5.6 port=851 state=5 device=0\n",
        "write net=1.2.3.4.5.6 state=5 port=851 device=0 length=0\n",
        "write net=1.2.3.4.5.6 port=851 state=5 device=0 length=65537\n",
        "write net=1.2.3.4.5.6 port=851 state=-5 device=0 length=0\n",
        "write net=1.2.3.4.5.6 port=851 state=5 device=0 length=0 \n",
        std::string(300, 'a'),
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request.substr(0, 70));
        int fd = ConnectToEndpoint(sim.socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        EXPECT_EQ(ReceiveToEnd(fd), "");
        close(fd);
    }
    EXPECT_EQ(ReadBytes(record), "");
    // Still serving.
    int fd = ConnectToEndpoint(sim.socketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, "address\n", 8, MSG_NOSIGNAL), 8);
    EXPECT_EQ(ReceiveToEnd(fd), "ok net=5.10.20.30.1.1\n");
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(StrellSimTest, RequestArrivingInPiecesIsAnsweredOnceWhole) {
    std::string record = dir_ + "/record";
    StrellSimProcess sim(dir_, {"--record", record, "--fail-write", "-77"});
    ASSERT_TRUE(sim.Start()) << sim.Stderr();
    int fd = ConnectToEndpoint(sim.socketPath());
    ASSERT_GE(fd, 0);
    const std::string pieces[] = {"write net=1.2.3.4.5.6 po",
                                  "rt=851 state=15 device=2 length=5\nab", "cd", "e"};
    for (const std::string& piece : pieces) {
        ASSERT_EQ(send(fd, piece.data(), piece.size(), MSG_NOSIGNAL), ssize_t(piece.size()));
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        // Nothing counts as received before the last byte.
        if (&piece != &pieces[3]) {
            EXPECT_EQ(ReadBytes(record), "");
        }
    }
    EXPECT_EQ(ReceiveToEnd(fd), "error code=-77\n");
    close(fd);
    EXPECT_EQ(ReadBytes(record), "write net=1.2.3.4.5.6 port=851 state=15 device=2 length=5\n");
}

}  // namespace
