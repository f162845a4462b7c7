// The remote service's tests run the real files under a device root of their own, a real
// StrellSim endpoint and the power layer's record backend, never the real reset.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_holders.h"
#include "kernel/wide_string.h"
#include "mfc_string.h"

namespace remote_test {

using files_test::ReadBytes;
using files_test::Utf16le;
using files_test::WriteBytes;

// A StrellSim process on a socket of the test's own, ended by its pid.
class StrellSim {
  public:
    explicit StrellSim(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
    ~StrellSim() { Stop(); }
    StrellSim(const StrellSim&) = delete;
    StrellSim& operator=(const StrellSim&) = delete;

    // Starts it and waits (up to 20 s) until its socket exists.
    bool Start(const std::string& socketPath) {
        std::vector<std::string> all{std::string(ORV_BINARY_DIR) + "/bin/StrellSim", "--socket",
                                     socketPath};
        all.insert(all.end(), arguments_.begin(), arguments_.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return false;
        }
        for (int waited = 0; waited < 20000; waited += 10) {
            struct stat info {};
            if (lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return true;
            files_test::PauseMs(10);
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

  private:
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
};

class RemoteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::make_unique<files_test::TempDir>();
        setenv("DEVICE_ROOT", root_->path().c_str(), 1);
        setenv("DEVICE_POWER", ("record:" + Path("power.record")).c_str(), 1);
        setenv("DEVICE_RUNTIME", Path("strell.sock").c_str(), 1);
        setenv("DEVICE_TRACE", Path("trace").c_str(), 1);
        setenv("TZ", "UTC0", 1);
        std::filesystem::create_directories(CommandDirectory());
    }
    void TearDown() override {
        sim_.reset();
        unsetenv("DEVICE_TRACE");
    }

    std::string Path(const std::string& name) const { return *root_ / name; }
    std::string LogDirectory() const { return Path("Hard Disk/ORVANE"); }
    std::string LogPath() const { return LogDirectory() + "/OrvLm40xxRemoteControl.log"; }
    std::string CommandDirectory() const { return LogDirectory() + "/LM40xxRemoteControl"; }
    std::string CommandPath() const { return CommandDirectory() + "/LM40xxRemoteControl.dev"; }
    static CString CommandDevicePath() {
        return CString(u"\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev");
    }

    void StartSim(std::vector<std::string> arguments) {
        sim_ = std::make_unique<StrellSim>(std::move(arguments));
        ASSERT_TRUE(sim_->Start(Path("strell.sock")));
    }
    void StartRecordingSim(std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--record", Path("strell.record")});
        StartSim(std::move(more));
    }

    static std::u16string Units(const std::string& bytes) {
        EXPECT_EQ(bytes.size() % 2, 0u);
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return units;
    }

    // The log's lines as messages, each checked for its "(dd/mm/YYYY HH:MM:SS): " stamp.
    std::vector<std::u16string> LogMessages() const {
        std::u16string units = Units(ReadBytes(LogPath()));
        std::vector<std::u16string> messages;
        std::size_t start = 0;
        for (std::size_t end; (end = units.find(u'\n', start)) != std::u16string::npos;
             start = end + 1) {
            std::u16string line = units.substr(start, end - start);
            EXPECT_TRUE(HasStamp(line)) << device::Utf8FromWide(line);
            messages.push_back(line.size() >= 23 ? line.substr(23) : line);
        }
        EXPECT_EQ(start, units.size()) << "the log ends without a line feed";
        return messages;
    }

    static bool HasStamp(std::u16string_view line) {
        constexpr std::u16string_view kShape = u"(00/00/0000 00:00:00): ";
        if (line.size() < kShape.size()) return false;
        for (std::size_t i = 0; i < kShape.size(); ++i) {
            bool digit = line[i] >= u'0' && line[i] <= u'9';
            if (kShape[i] == u'0' ? !digit : line[i] != kShape[i]) return false;
        }
        return true;
    }

    std::unique_ptr<files_test::TempDir> root_;
    std::unique_ptr<StrellSim> sim_;
};

inline std::string StandbyBytes() { return std::string("s\0t\0a\0n\0d\0b\0y\0\n\0", 16); }

}  // namespace remote_test
