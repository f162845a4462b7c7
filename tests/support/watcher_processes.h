// A child process of a watcher test, started with its own environment and output files, and
// ended by its pid.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace watcher_test {

class ChildProcess {
  public:
    // Starts program with arguments; environment entries are "NAME=value" and are added to
    // this process's environment. Standard output and error go to the given files.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envp(environment);
        for (char** entry = environ; *entry != nullptr; ++entry) envp.emplace_back(*entry);
        std::vector<char*> argvPointers, envpPointers;
        for (auto& a : argv) argvPointers.push_back(a.data());
        argvPointers.push_back(nullptr);
        for (auto& e : envp) envpPointers.push_back(e.data());
        envpPointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        int result = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(),
                                 envpPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) {
            ADD_FAILURE() << "cannot start " << program << ": " << result;
            pid_ = -1;
        }
    }
    ~ChildProcess() { Stop(SIGKILL); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True once the process has ended; its wait status is then in status().
    bool Ended() {
        if (pid_ < 0) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
        return pid_ < 0;
    }
    int status() const { return status_; }

    void Stop(int signal) {
        if (pid_ < 0) return;
        kill(pid_, signal);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
};

}  // namespace watcher_test
