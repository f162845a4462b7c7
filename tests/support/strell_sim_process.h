// A StrellSim process for tests: started with the given options on a socket in a directory of
// the test's own, ready once it takes connections on its socket, ended by its pid with SIGTERM.
//
//   StrellSimProcess sim(dir, {"--record", dir + "/record"});
//   ASSERT_TRUE(sim.Start());
//   setenv("DEVICE_RUNTIME", sim.socketPath().c_str(), 1);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"

namespace orv_test {

// A raw client connection to an endpoint's socket, or -1 when nobody listens there. A receive
// on it gives up after 20 s, so that a silent endpoint cannot hang a test.
inline int ConnectToEndpoint(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

class StrellSimProcess {
  public:
    StrellSimProcess(std::string dir, std::vector<std::string> options,
                     std::string socketName = "strell.sock")
        : dir_(std::move(dir)),
          socketPath_(dir_ + "/" + socketName),
          options_(std::move(options)) {}
    ~StrellSimProcess() { Stop(); }
    StrellSimProcess(const StrellSimProcess&) = delete;
    StrellSimProcess& operator=(const StrellSimProcess&) = delete;

    static std::string Program() { return std::string(ORV_BINARY_DIR) + "/bin/StrellSim"; }

    // Starts the endpoint and waits (up to 20 s) until it takes a connection; false when it ended
    // first.
    bool Start() {
        std::vector<std::string> arguments{Program(), "--socket", socketPath_};
        arguments.insert(arguments.end(), options_.begin(), options_.end());
        process_.emplace(arguments, std::vector<std::string>{},
                         OutputFiles{dir_ + "/strellsim.stdout", dir_ + "/strellsim.stderr"});
        if (!process_->Started()) return false;
        for (int waited = 0; waited < 20000; waited += 10) {
            if (Accepts()) return true;
            if (process_->Ended()) {
                exitStatus_ = ExitStatus(process_->status());
                process_.reset();
                return false;
            }
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    // Sends signal and waits for the end (SIGKILL after 20 s); the exit status, 128+signal when
    // it was killed, or the status of an earlier end.
    int Stop(int signal = SIGTERM) {
        if (!process_ || !process_->Started()) return exitStatus_;
        process_->Stop(signal, 20000);
        exitStatus_ = ExitStatus(process_->status());
        process_.reset();
        return exitStatus_;
    }

    const std::string& socketPath() const { return socketPath_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    std::string Stdout() const { return ReadFile(dir_ + "/strellsim.stdout"); }
    std::string Stderr() const { return ReadFile(dir_ + "/strellsim.stderr"); }

  private:
    // A socket left behind at the path does not count: the endpoint must take a connection.
    bool Accepts() const {
        int fd = ConnectToEndpoint(socketPath_);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    static std::string ReadFile(const std::string& path) { return orv_test::ReadBytes(path); }
    static int ExitStatus(int status) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string dir_;
    std::string socketPath_;
    std::vector<std::string> options_;
    std::optional<ChildProcess> process_;
    int exitStatus_ = -1;
};

}  // namespace orv_test
