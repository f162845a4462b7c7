// A StrellSim process for tests: started with the given options on a socket in a directory of
// the test's own, ready once it takes connections on its socket, ended by its pid with SIGTERM.
//
//   StrellSimProcess sim(dir, {"--record", dir + "/record"});
//   ASSERT_TRUE(sim.Start());
//   setenv("DEVICE_RUNTIME", sim.socketPath().c_str(), 1);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"

extern char** environ;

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
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (dir_ + "/strellsim.stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, (dir_ + "/strellsim.stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        for (int waited = 0; waited < 20000; waited += 10) {
            if (Accepts()) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
        if (pid_ <= 0) return exitStatus_;
        kill(pid_, signal);
        int status = 0;
        for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
            if (waited == 20000) kill(pid_, SIGKILL);
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitStatus_;
    }

    const std::string& socketPath() const { return socketPath_; }
    pid_t pid() const { return pid_; }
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

    std::string dir_;
    std::string socketPath_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

}  // namespace orv_test
