// A private place to run the real Melorin: its own temporary directory, which also holds the
// event namespace (so players of concurrent tests never meet), the trace, and the captures.
// Its variables win over the caller's, and no other DEVICE_* variable of the caller reaches
// the players: a test run from a desktop session behaves as one run by CI.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace orv_test {

class MelorinSandbox {
  public:
    MelorinSandbox() = default;
    MelorinSandbox(const MelorinSandbox&) = delete;
    MelorinSandbox& operator=(const MelorinSandbox&) = delete;

    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The audio sink for the next runs: a GStreamer description.
    void SetSink(const std::string& sink) { sink_ = sink; }
    void CaptureTo(const std::string& wav) { sink_ = "wavenc ! filesink location=" + wav; }

    std::vector<std::string> Environment() const {
        return {"XDG_RUNTIME_DIR=" + dir_, "DEVICE_TRACE=" + trace_, "DEVICE_AUDIO_SINK=" + sink_,
                "DEVICE_POWER=record:" + dir_ + "/power.log", "DEVICE_ROOT=" + dir_ + "/root"};
    }
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ORV_BINARY_DIR "/bin/Melorin"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    ExitResult Run(const std::vector<std::string>& args, int timeoutMs = 60000) const {
        return RunProgram(Command(args), timeoutMs);
    }
    ChildProcess Start(const std::vector<std::string>& args) const {
        return ChildProcess(Command(args), Environment(), "DEVICE_");
    }
    // Any program, with the environment the sandbox gives Melorin.
    ExitResult RunProgram(const std::vector<std::string>& argv, int timeoutMs = 60000) const {
        return ChildProcess(argv, Environment(), "DEVICE_").Finish(timeoutMs);
    }

    std::string Trace() const {
        std::ifstream file(trace_);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Trace lines of one process that contain `text`.
    int CountInTrace(pid_t pid, const std::string& text) const {
        std::string prefix = std::to_string(pid) + " ";
        int count = 0;
        std::string all = Trace();
        for (std::size_t start = 0; start < all.size();) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) ++count;
            start = end + 1;
        }
        return count;
    }
    // Polls the trace until a process has written `text` `count` times.
    bool WaitForTrace(pid_t pid, const std::string& text, int count = 1,
                      int timeoutMs = 30000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (CountInTrace(pid, text) < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    TempDir temp_;
    std::string dir_ = temp_.path().string();
    std::string trace_ = dir_ + "/trace.log";
    std::string sink_ = "fakesink";
};

}  // namespace orv_test
