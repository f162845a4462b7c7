// Helpers of the watcher's tests: outside writers run as separate processes, and polling with a
// generous deadline.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "file_holders.h"

namespace orv_test {

// Runs a shell command in another process, in the given directory, and waits for it.
inline int RunShell(const std::filesystem::path& directory, const std::string& command) {
    return std::system(("cd " + ShellQuoted(directory.string()) + " && " + command).c_str());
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

}  // namespace orv_test
