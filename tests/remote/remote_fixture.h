// The remote service's tests run the real files under a device root of their own, a real
// StrellSim endpoint and the power layer's record backend, never the real reset.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_holders.h"
#include "mfc_string.h"
#include "strell_sim_process.h"
#include "support/wide_string.h"

namespace remote_test {

using orv_test::ReadBytes;
using orv_test::StrellSimProcess;
using orv_test::Utf16le;
using orv_test::WriteBytes;

class RemoteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Path, used by the settings below, dereferences root_.
        root_ = std::make_unique<orv_test::TempDir>();
        setenv("DEVICE_ROOT", root_->path().c_str(), 1);
        setenv("DEVICE_POWER", ("record:" + Path("power.record")).c_str(), 1);
        // Set even when a test starts no simulator; a runtime call then finds nobody on this
        // private socket and fails.
        setenv("DEVICE_RUNTIME", Path("strell.sock").c_str(), 1);
        setenv("DEVICE_TRACE", Path("trace").c_str(), 1);
        setenv("TZ", "UTC0", 1);
        // Also creates the log's directory, which is the parent of this one. WriteLog does not
        // create it and would drop its lines.
        std::filesystem::create_directories(CommandDirectory());
    }
    void TearDown() override {
        // Ends the simulator while the directory with its socket and record still exists; root_
        // goes later, with the fixture object.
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

    // A StrellSim on the socket DEVICE_RUNTIME names, ended by its pid.
    void StartSim(std::vector<std::string> arguments) {
        sim_ = std::make_unique<StrellSimProcess>(root_->path(), std::move(arguments));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(sim_->Start()) << sim_->Stderr();
    }
    void StartRecordingSim(std::vector<std::string> more = {}) {
        // Puts the record option in front, so {"--fail-write", "-42"} becomes --record, its path,
        // --fail-write, -42.
        more.insert(more.begin(), {"--record", Path("strell.record")});
        StartSim(std::move(more));
    }

    static std::u16string Units(const std::string& bytes) {
        EXPECT_EQ(bytes.size() % 2, 0u);
        std::u16string units;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Low byte first. The unsigned casts matter: a plain char may be signed, and a byte of
            // 0x80 or more would then spread ones over the high half.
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
            // The stamp is 21 characters and ": " adds two. A shorter line, already reported by
            // the check above, is kept whole so that it shows up in the comparison.
            messages.push_back(line.size() >= 23 ? line.substr(23) : line);
        }
        // Past the last line feed nothing may be left. An empty log passes, as both sides are 0.
        EXPECT_EQ(start, units.size()) << "the log ends without a line feed";
        return messages;
    }

    static bool HasStamp(std::u16string_view line) {
        constexpr std::u16string_view kShape = u"(00/00/0000 00:00:00): ";
        if (line.size() < kShape.size()) return false;
        // A '0' in the shape accepts any digit and other characters must match exactly. Ranges are
        // not checked, so a day of 99 would pass.
        for (std::size_t i = 0; i < kShape.size(); ++i) {
            bool digit = line[i] >= u'0' && line[i] <= u'9';
            if (kShape[i] == u'0' ? !digit : line[i] != kShape[i]) return false;
        }
        return true;
    }

    std::unique_ptr<orv_test::TempDir> root_;
    std::unique_ptr<StrellSimProcess> sim_;
};

// The length is needed because the text holds zero bytes and would otherwise end after the "s".
// Eight units of two bytes make 16, with no byte order mark in front.
inline std::string StandbyBytes() { return std::string("s\0t\0a\0n\0d\0b\0y\0\n\0", 16); }

}  // namespace remote_test
