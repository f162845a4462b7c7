// Helpers of the watcher's tests: a private temporary directory, outside writers run as
// separate processes, and polling with a generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace watcher_test {

// A fresh directory for one test, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orv-watch-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command in another process, in the given directory, and waits for it.
inline int RunShell(const std::filesystem::path& directory, const std::string& command) {
    return std::system(("cd " + Quoted(directory.string()) + " && " + command).c_str());
}

// printf arguments that write text as UTF-16LE code units (ASCII text only).
inline std::string Utf16PrintfFormat(const std::string& ascii) {
    std::string format;
    for (char c : ascii) {
        format += c == '%' ? std::string("%%") : std::string(1, c);
        format += "\\000";
    }
    return "'" + format + "'";
}

// Polls the condition every 20 ms until it holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace watcher_test
