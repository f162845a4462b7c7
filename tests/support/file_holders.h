// Ordinary other programs (a shell, sleep, Python) that hold a file open while a test runs.
// Includes the byte helpers (file_bytes.h) and the temporary directory (temp_dir.h).
//
//   FileHolder reader("exec sleep 30 <'" + path + "'", path);
//   ASSERT_TRUE(reader.Start());   // returns once the process has the file open
//   ...
//   reader.Stop();                 // by its pid; the destructor stops it too
#pragma once

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "temp_dir.h"

extern char** environ;

namespace orv_test {

// A shell command (run with /bin/sh -c) that holds `file` open until it is stopped.
class FileHolder {
  public:
    FileHolder(std::string command, std::string file)
        : command_(std::move(command)), file_(std::move(file)) {}
    ~FileHolder() { Stop(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Starts the command and waits (up to 20 s) until one of its descriptors names the file.
    bool Start() {
        std::string shell = "/bin/sh", dashC = "-c";
        char* argv[] = {shell.data(), dashC.data(), command_.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return false;
        }
        std::string wanted = std::filesystem::weakly_canonical(file_).string();
        for (int waited = 0; waited < 20000; waited += 10) {
            if (HoldsFile(wanted)) return true;
            PauseMs(10);
        }
        return false;
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid() const { return pid_; }

  private:
    bool HoldsFile(const std::string& wanted) const {
        std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (dir == nullptr) return false;
        bool found = false;
        while (dirent* entry = readdir(dir)) {
            char target[4096];
            std::string link = fds + "/" + entry->d_name;
            ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == wanted) {
                found = true;
                break;
            }
        }
        closedir(dir);
        return found;
    }

    std::string command_;
    std::string file_;
    pid_t pid_ = -1;
};

}  // namespace orv_test
