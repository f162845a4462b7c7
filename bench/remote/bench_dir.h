// A device root of the benchmark's own, with the log directory in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchDeviceRoot {
  public:
    BenchDeviceRoot() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/orvbench.XXXXXX";
        root_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
        std::filesystem::create_directories(LogDirectory());
        setenv("DEVICE_ROOT", root_.c_str(), 1);
        setenv("TZ", "UTC0", 1);
    }
    ~BenchDeviceRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    BenchDeviceRoot(const BenchDeviceRoot&) = delete;
    BenchDeviceRoot& operator=(const BenchDeviceRoot&) = delete;

    std::string LogDirectory() const { return root_ + "/Hard Disk/ORVANE"; }
    std::string LogPath() const { return LogDirectory() + "/OrvLm40xxRemoteControl.log"; }
    const std::string& root() const { return root_; }

  private:
    std::string root_;
};
