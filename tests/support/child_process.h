// Running real programs from a test: start one with its output captured (or written to files),
// wait for it with a deadline, end it by its pid. A child still running when its ChildProcess
// goes is killed.
//
// The environment rule: a child gets the test's environment, in which the entries the test
// passes replace the test's own of those names, so a caller's exported variable never wins over
// what the test sets.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace orv_test {

struct ExitResult {
    std::string output;  // everything the child wrote to standard output
    int status = -1;     // exit status, or -1 when it did not exit by itself in time
    double seconds = 0;  // from start to exit
};

// Where a child's standard output (truncated) and error go instead of a pipe.
struct OutputFiles {
    std::string out;
    std::string err;
    bool appendErr = false;  // keeps what earlier children wrote there
};

class ChildProcess {
  public:
    // Starts argv[0] with the environment of the test, in which `extraEnv` ("NAME=value")
    // replaces what the test has of those names, and the test's variables whose names begin
    // with `withheldPrefix` (when not empty) are left out.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const std::string& withheldPrefix = "")
        : started_(std::chrono::steady_clock::now()) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText = ChildEnvironment(extraEnv, withheldPrefix);
        std::vector<char*> env;
        for (std::string& entry : envText) env.push_back(entry.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        running_ = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) == 0;
        if (!running_) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    // Starts argv[0] as above (nothing withheld) with its output going to `files`.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 const OutputFiles& files)
        : started_(std::chrono::steady_clock::now()) {
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText = ChildEnvironment(extraEnv, "");
        std::vector<char*> env;
        for (std::string& entry : envText) env.push_back(entry.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, files.out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(
            &actions, 2, files.err.c_str(),
            O_WRONLY | O_CREAT | (files.appendErr ? O_APPEND : O_TRUNC), 0644);
        int result = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        running_ = result == 0;
        if (!running_) pid_ = -1;
    }
    ~ChildProcess() {
        Stop(SIGKILL);
        if (out_ >= 0) close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Stays valid after Finish, for reading the trace of the process.
    pid_t pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }

    // Reads output until `text` has appeared or the deadline passes.
    bool WaitForOutput(const std::string& text, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (output_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }

    // Waits for the child to exit; kills it when it has not exited by the deadline.
    ExitResult Finish(int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ReadSome(deadline)) {
        }
        ExitResult result;
        if (running_) {
            if (std::chrono::steady_clock::now() >= deadline) kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            running_ = false;
            if (WIFEXITED(status_)) result.status = WEXITSTATUS(status_);
        }
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        result.output = output_;
        return result;
    }

    const std::string& OutputSoFar() const { return output_; }

    // True once the process has ended; its wait status is then in status().
    bool Ended() {
        if (running_ && waitpid(pid_, &status_, WNOHANG) == pid_) running_ = false;
        return !running_;
    }
    int status() const { return status_; }

    // Sends the signal and waits for the process to end; when `killAfterMs` passes first, it
    // is killed.
    void Stop(int signal, int killAfterMs = -1) {
        if (!running_) return;
        kill(pid_, signal);
        for (int waited = 0; killAfterMs >= 0 && waitpid(pid_, &status_, WNOHANG) == 0;
             waited += 10) {
            if (waited == killAfterMs) kill(pid_, SIGKILL);
            timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (killAfterMs < 0) waitpid(pid_, &status_, 0);
        running_ = false;
    }

    // The environment a child gets: a program reads the first of two entries of one name, so
    // the test's own entry of a name that `extraEnv` sets is dropped, not merely followed.
    static std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extraEnv,
                                                     const std::string& withheldPrefix) {
        auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> envText;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string inherited = *entry;
            std::string name = nameOf(inherited);
            if (!withheldPrefix.empty() && name.rfind(withheldPrefix, 0) == 0) continue;
            bool replaced = false;
            for (const std::string& extra : extraEnv) replaced = replaced || nameOf(extra) == name;
            if (!replaced) envText.push_back(inherited);
        }
        envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
        return envText;
    }

  private:
    // False at end of output or at the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (out_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{out_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) {
            close(out_);
            out_ = -1;
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    bool running_ = false;
    int status_ = 0;
    int out_ = -1;
    std::string output_;
    std::chrono::steady_clock::time_point started_;
};

inline ExitResult RunToEnd(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, int timeoutMs = 60000) {
    ChildProcess child(argv, extraEnv);
    return child.Finish(timeoutMs);
}

}  // namespace orv_test
