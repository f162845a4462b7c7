// The logind backend against a stand-in login1 service on a bus of the test's own: a private
// dbus-daemon, with DBUS_SYSTEM_BUS_ADDRESS pointing at it. No request here can reach the
// machine's own logind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file_holders.h"
#include "win_power.h"

extern char** environ;

namespace {

using orv_test::ReadBytes;

// Starts a program with its standard error in `errors`.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& errors) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool Mapped(const std::string& name) {
    return ReadBytes("/proc/self/maps").find(name) != std::string::npos;
}

class LogindBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string socket = dir_ / "system_bus_socket";
        address_ = "unix:path=" + socket;
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>"
            << address_
            << "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        bus_ = Spawn({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf"), "--nofork",
                      "--nopidfile", "--nosyslog"},
                     dir_ / "bus.err");
        ASSERT_GT(bus_, 0) << "dbus-daemon (package dbus-daemon) is needed";
        ASSERT_TRUE(WaitForFile(socket));
        ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1), 0);
        ASSERT_EQ(setenv("DEVICE_POWER", "logind", 1), 0);
        ASSERT_EQ(setenv("DEVICE_TRACE", (dir_ / "trace").c_str(), 1), 0);
    }
    void TearDown() override {
        Stop(login1_);
        Stop(bus_);
        unsetenv("DEVICE_TRACE");
    }
    void StartLogin1(const std::string& errorName = "") {
        std::vector<std::string> arguments = {std::string(ORV_BINARY_DIR) + "/bin/login1_stand_in",
                                              dir_ / "ready", dir_ / "calls"};
        if (!errorName.empty()) arguments.push_back(errorName);
        login1_ = Spawn(arguments, dir_ / "login1.err");
        ASSERT_GT(login1_, 0);
        ASSERT_TRUE(WaitForFile(dir_ / "ready")) << ReadBytes(dir_ / "login1.err");
    }
    // Every request goes through here, which refuses to call unless the system bus is ours.
    BOOL Request() {
        const char* bus = getenv("DBUS_SYSTEM_BUS_ADDRESS");
        const char* power = getenv("DEVICE_POWER");
        EXPECT_TRUE(bus != nullptr && bus == address_);
        if (bus == nullptr || bus != address_ || power == nullptr) return -1;
        if (std::string(power) != "logind" && std::string(power).rfind("record:", 0) != 0)
            return -1;
        return SetSystemPowerState(nullptr, POWER_STATE_RESET, POWER_FORCE);
    }
    std::string Calls() { return ReadBytes(dir_ / "calls"); }
    std::string Trace() { return ReadBytes(dir_ / "trace"); }

    orv_test::TempDir dir_;
    std::string address_;
    pid_t bus_ = -1, login1_ = -1;
};

TEST_F(LogindBackend, AsksLogindForARebootThatIsNotInteractive) {
    StartLogin1();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Request(), TRUE);
    EXPECT_EQ(Calls(), "Reboot interactive=false\n");
    EXPECT_NE(Trace().find(" power SetSystemPowerState flags=0x00800000 options=0x1000 logind -> "
                           "reboot requested\n"),
              std::string::npos)
        << Trace();
}

TEST_F(LogindBackend, RefusalsAndAbsenceFailWithTheLastError) {
    struct Case {
        const char* name;
        const char* errorName;  // what the stand-in answers; nullptr: no stand-in at all
        DWORD error;
    } const cases[] = {
        {"polkit refuses", "org.freedesktop.DBus.Error.AccessDenied", ERROR_ACCESS_DENIED},
        {"authentication needed", "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
         ERROR_ACCESS_DENIED},
        {"another error", "org.freedesktop.login1.OperationInProgress", ERROR_GEN_FAILURE},
        {"no logind on the bus", nullptr, ERROR_NOT_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "ready");
        if (c.errorName != nullptr) StartLogin1(c.errorName);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(Request(), FALSE);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.errorName != nullptr) {
            EXPECT_NE(Trace().find("logind -> failed, error " + std::to_string(c.error) +
                                   ": GDBus.Error:" + c.errorName + ": refused by the stand-in"),
                      std::string::npos)
                << Trace();
        }
        Stop(login1_);
    }
}

TEST_F(LogindBackend, NoBusFailsAtOnce) {
    Stop(bus_);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Request(), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
}

// A system bus that takes the connection and never answers (a stopped dbus-daemon): the
// request is given up at its bound. It runs in a child process, so that a request that never
// returns fails the test instead of holding it.
TEST_F(LogindBackend, ABusThatNeverAnswersCostsTheBoundAndTimesOut) {
    std::string stalled = dir_ / "stalled_socket";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    ASSERT_LT(stalled.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, stalled.c_str(), stalled.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    address_ = "unix:path=" + stalled;
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1), 0);

    int answer[2];
    ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
    auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DWORD result[2] = {static_cast<DWORD>(Request()), 0};
        result[1] = GetLastError();
        (void)!write(answer[1], result, sizeof result);
        _exit(0);
    }
    close(answer[1]);
    pollfd wait{answer[0], POLLIN, 0};
    bool answered = poll(&wait, 1, 40000) == 1;
    DWORD result[2] = {};
    if (answered) answered = read(answer[0], result, sizeof result) == sizeof result;
    auto took = std::chrono::steady_clock::now() - started;
    close(answer[0]);
    if (!answered) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(listener);
    ASSERT_TRUE(answered) << "the request did not return within 40 s";
    EXPECT_EQ(result[0], static_cast<DWORD>(FALSE));
    EXPECT_EQ(result[1], ERROR_TIMEOUT);
    EXPECT_LE(took, std::chrono::seconds(27));
    EXPECT_NE(Trace().find("logind -> failed, error 1460: no answer within 25000 ms "
                           "(connecting to the system bus)"),
              std::string::npos)
        << Trace();
}

TEST_F(LogindBackend, ModuleIsLoadedOnlyForAResetThroughLogind) {
    StartLogin1();
    ASSERT_EQ(setenv("DEVICE_POWER", ("record:" + (dir_ / "record")).c_str(), 1), 0);
    EXPECT_EQ(Request(), TRUE);
    EXPECT_FALSE(Mapped("orvlm-power-logind.so"));
    EXPECT_FALSE(Mapped("libgio-2.0"));
    ASSERT_EQ(setenv("DEVICE_POWER", "logind", 1), 0);
    EXPECT_EQ(Request(), TRUE);
    EXPECT_TRUE(Mapped("orvlm-power-logind.so"));
}

}  // namespace
