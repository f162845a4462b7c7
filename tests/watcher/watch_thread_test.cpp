// The watcher thread in a process of its own, over a real command directory, with outside
// writers in other processes, the real processor and log, and StrellSim as the runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "file_holders.h"
#include "support/wide_string.h"
#include "watcher_support.h"

namespace {

using orv_test::ChildProcess;
using orv_test::OutputFiles;
using orv_test::WaitUntil;

const std::string kChanged = "Watch dir has been changed.";
// The tool's command directory as its watcher is given it.
const std::string kCommandDirectory = "\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\";
const std::string kEntering = "Entering ExecuteStateCommand ...";

std::string ReadFile(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

class WatchThread : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(commandDir_);
        WriteCommandFile("standby");
        StartStrell({});
    }

    // (Re)starts StrellSim with further options.
    void StartStrell(const std::vector<std::string>& options) {
        if (strell_) strell_->Stop(SIGTERM);
        std::filesystem::remove(socket_);
        std::vector<std::string> argv{std::string(ORV_BINARY_DIR) + "/bin/StrellSim", "--socket",
                                      socket_.string(), "--record", record_.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        strell_.emplace(argv, std::vector<std::string>{},
                        OutputFiles{root_ / "strell.out", root_ / "strell.err", true});
        ASSERT_TRUE(strell_->Started());
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket_); }))
            << ReadFile(root_ / "strell.err");
    }

    void TearDown() override {
        if (watcher_) {
            watcher_->Stop(SIGKILL);
            // A sanitizer that found a fault reports on standard error.
            EXPECT_EQ(ReadFile(root_ / "watcher.err").find("Sanitizer"), std::string::npos)
                << ReadFile(root_ / "watcher.err");
        }
        if (strell_) strell_->Stop(SIGTERM);
    }

    // Starts the watcher on the directory (a device path ending in a backslash), with further
    // environment entries, and waits until it watches.
    void StartWatcher(const std::string& directory,
                      const std::vector<std::string>& environment = {}) {
        std::filesystem::remove(trace_);
        std::vector<std::string> entries{
            "DEVICE_ROOT=" + root_.string(), "DEVICE_POWER=record:" + power_.string(),
            "DEVICE_RUNTIME=" + socket_.string(), "DEVICE_TRACE=" + trace_.string()};
        entries.insert(entries.end(), environment.begin(), environment.end());
        watcher_.emplace(std::vector<std::string>{ORV_BINARY_DIR "/bin/watch_driver", directory},
                         entries, OutputFiles{root_ / "watcher.out", root_ / "watcher.err", true});
        ASSERT_TRUE(watcher_->Started());
        ASSERT_TRUE(WaitUntil([&] {
            return ReadFile(trace_).find("change notification 0x") != std::string::npos ||
                   watcher_->Ended();
        }));
    }

    // Writes the command file as UTF-16LE from another process, with a shell redirect.
    void WriteCommandFile(const std::string& text) {
        ASSERT_EQ(orv_test::RunShell(commandDir_, "printf " + orv_test::Utf16PrintfFormat(text) +
                                                      " > LM40xxRemoteControl.dev"),
                  0);
    }

    // The messages of the event log, without their time stamps.
    std::vector<std::string> LogMessages() const {
        const std::string bytes =
            ReadFile(root_ / "Hard Disk" / "ORVANE" / "OrvLm40xxRemoteControl.log");
        std::u16string units(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        }
        std::vector<std::string> messages;
        std::stringstream lines(device::Utf8FromWide(units));
        for (std::string line; std::getline(lines, line);) {
            std::size_t separator = line.find("): ");
            messages.push_back(line.rfind('(', 0) == 0 && separator != std::string::npos
                                   ? line.substr(separator + 3)
                                   : line.substr(line.rfind(": ", 0) == 0 ? 2 : 0));
        }
        return messages;
    }

    std::size_t CountInLog(const std::string& message) const {
        auto messages = LogMessages();
        return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), message));
    }

    // Requests to start the runtime that reached StrellSim.
    std::size_t RuntimeRequests() const {
        std::stringstream lines(ReadFile(record_));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("write ", 0) == 0 && line.find(" state=5 ") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    std::string LogText() const {
        std::string text;
        for (const auto& message : LogMessages()) text += message + "\n";
        return text;
    }

    orv_test::TempDir temp_;
    std::filesystem::path root_ = temp_.path();
    std::filesystem::path commandDir_ = root_ / "Hard Disk" / "ORVANE" / "LM40xxRemoteControl";
    std::filesystem::path commandFile_ = commandDir_ / "LM40xxRemoteControl.dev";
    std::filesystem::path socket_ = root_ / "strell.sock";
    std::filesystem::path record_ = root_ / "strell.rec";
    std::filesystem::path trace_ = root_ / "trace";
    std::filesystem::path power_ = root_ / "power.rec";
    std::optional<ChildProcess> strell_;
    std::optional<ChildProcess> watcher_;
};

TEST_F(WatchThread, ProcessesTheFirstReportAndSkipsTheReportOfItsOwnReset) {
    StartWatcher(kCommandDirectory);
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kChanged) == 2; })) << LogText();
    // Had the reset's report been processed, the processor's first line would follow at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto messages = LogMessages();
    ASSERT_GE(messages.size(), 9u) << LogText();
    const std::vector<std::string> opening{kChanged,
                                           kEntering,
                                           "Reading config file.",
                                           "Config string found! Mode:restartsl",
                                           "Reset config settings to Mode:Standby",
                                           "Starting Strell initiated."};
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 6), opening)
        << LogText();
    EXPECT_EQ(messages[messages.size() - 2], "Error: Starting Strell successful.") << LogText();
    EXPECT_EQ(messages.back(), kChanged) << LogText();
    EXPECT_EQ(CountInLog(kEntering), 1u) << LogText();
    EXPECT_EQ(RuntimeRequests(), 1u);
    EXPECT_EQ(ReadFile(commandFile_), std::string("s\0t\0a\0n\0d\0b\0y\0\n\0", 16));
}

// The command file is the one in the directory the watcher was given.
TEST_F(WatchThread, TakesTheCommandFileFromTheDirectoryItWatches) {
    const std::filesystem::path other = root_ / "Hard Disk" / "ORVANE" / "Other";
    std::filesystem::create_directories(other);
    StartWatcher("\\Hard Disk\\ORVANE\\Other\\");
    ASSERT_EQ(orv_test::RunShell(other, "printf " + orv_test::Utf16PrintfFormat("restartsl") +
                                            " > LM40xxRemoteControl.dev"),
              0);
    ASSERT_TRUE(WaitUntil([&] { return RuntimeRequests() == 1; })) << LogText();
    EXPECT_EQ(ReadFile(other / "LM40xxRemoteControl.dev"),
              std::string("s\0t\0a\0n\0d\0b\0y\0\n\0", 16));
}

TEST_F(WatchThread, ACommandAfterOneThatLeftTheFileAloneIsNotLost) {
    StartWatcher(kCommandDirectory);
    const char* leftAlone[] = {"standby", "no keyword here"};
    for (const char* text : leftAlone) {
        WriteCommandFile(text);
        ASSERT_TRUE(WaitUntil([&] {
            return CountInLog(std::string("Config string found! Mode:") + text) == 1;
        })) << LogText();
    }
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] { return RuntimeRequests() == 1; })) << LogText();
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kChanged) == 4; })) << LogText();
    EXPECT_EQ(CountInLog(kEntering), 3u) << LogText();
}

TEST_F(WatchThread, AWriteToAnotherFileCountsAndOneInASubdirectoryDoesNot) {
    WriteCommandFile("restartsl");
    std::filesystem::create_directories(commandDir_ / "sub");
    StartWatcher(kCommandDirectory);
    ASSERT_EQ(orv_test::RunShell(commandDir_, "printf x > sub/inner"), 0);
    // Nothing can be polled for when nothing must happen: give a report time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(LogText(), "");
    ASSERT_EQ(orv_test::RunShell(commandDir_, "printf x > other.txt"), 0);
    ASSERT_TRUE(WaitUntil([&] { return RuntimeRequests() == 1; })) << LogText();
    EXPECT_EQ(CountInLog("Config string found! Mode:restartsl"), 1u) << LogText();
}

TEST_F(WatchThread, EndsWithItsFinalLineWhenTheDirectoryIsMissingOrRemoved) {
    StartWatcher(kCommandDirectory + "missing\\");
    ASSERT_TRUE(WaitUntil([&] { return watcher_->Ended(); }));
    EXPECT_EQ(LogText(), "ERROR: FindFirstChangeNotification function failed.\n");
    EXPECT_NE(ReadFile(root_ / "watcher.out").find("exit code"), std::string::npos);

    std::filesystem::remove(root_ / "Hard Disk" / "ORVANE" / "OrvLm40xxRemoteControl.log");
    StartWatcher(kCommandDirectory);
    std::filesystem::remove_all(commandDir_);
    ASSERT_TRUE(WaitUntil([&] { return watcher_->Ended(); }));
    EXPECT_EQ(LogText(), "ERROR: Unhandled dwWaitStatus.\n");
    EXPECT_EQ(RuntimeRequests(), 0u);
}

// The directory goes while a report is being processed: the re-arm after it is what fails.
TEST_F(WatchThread, ADirectoryRemovedDuringProcessingFailsTheReArm) {
    std::filesystem::remove(commandFile_);
    StartWatcher(kCommandDirectory);
    ASSERT_EQ(orv_test::RunShell(commandDir_, "printf x > other.txt"), 0);
    // A missing command file keeps the processor probing for five seconds.
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kEntering) == 1; })) << LogText();
    std::filesystem::remove_all(commandDir_);
    ASSERT_TRUE(WaitUntil([&] { return watcher_->Ended(); })) << LogText();
    EXPECT_EQ(LogText(), kChanged + "\n" + kEntering +
                             "\nError: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\"
                             "LM40xxRemoteControl.dev).\n"
                             "ERROR: FindNextChangeNotification function failed.\n");
}

TEST_F(WatchThread, TwentyCommandsInARowGiveTwentyRuntimeRequests) {
    StartWatcher(kCommandDirectory);
    for (std::size_t i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        WriteCommandFile("restartsl");
        // Handled: processed, and the report of the reset taken.
        ASSERT_TRUE(WaitUntil([&] { return CountInLog(kChanged) == 2 * i; })) << LogText();
        EXPECT_EQ(RuntimeRequests(), i);
    }
    EXPECT_EQ(CountInLog(kEntering), 20u);
}

// A reader that opens the command file at the very instant of the reset's open makes the
// reset fail; that refused open is no change, so the command runs once, and the keyword stays.
TEST_F(WatchThread, AReaderSlippingInAtTheResetLeavesOneRuntimeRequest) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    StartWatcher(kCommandDirectory,
                 {std::string("LD_PRELOAD=") + ORV_READER_AT_LEASE_SHIM,
                  "ORV_SHIM_READER_AT_LEASE=LM40xxRemoteControl.dev",
                  // the preloaded shim comes before the sanitizer's run-time library
                  std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (asan ? asan : "")});
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] { return CountInLog("Error: Starting Strell successful.") == 1; }))
        << LogText();
    // A report of the refused open would be taken at once, and processed within two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string openError =
        "Error: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev).";
    auto messages = LogMessages();
    auto found = std::find(messages.begin(), messages.end(), "Config string found! Mode:restartsl");
    ASSERT_NE(found, messages.end()) << LogText();
    ASSERT_NE(found + 1, messages.end()) << LogText();
    EXPECT_EQ(found[1], openError) << LogText();
    EXPECT_EQ(CountInLog(kEntering), 1u) << LogText();
    EXPECT_EQ(RuntimeRequests(), 1u) << LogText();
    EXPECT_EQ(ReadFile(commandFile_), std::string("r\0e\0s\0t\0a\0r\0t\0s\0l\0", 18));
}

// A reader that opens the command file between the probe that found it free and the read
// costs that attempt: the next one reads the file and the command is carried out.
TEST_F(WatchThread, AReaderSlippingInAtTheReadCostsAnAttemptNotTheCommand) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    StartWatcher(kCommandDirectory,
                 {std::string("LD_PRELOAD=") + ORV_READER_AT_LEASE_SHIM,
                  "ORV_SHIM_READER_AT_LEASE=LM40xxRemoteControl.dev",
                  // the first probe's lease is the first, the read's the second
                  "ORV_SHIM_READER_AT_READ_LEASE=2",
                  std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (asan ? asan : "")});
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] {
        return CountInLog("Error: Starting Strell successful.") == 1 ||
               CountInLog(
                   "Error: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\"
                   "LM40xxRemoteControl.dev).") == 1;
    })) << LogText();
    EXPECT_EQ(CountInLog("Error: Starting Strell successful."), 1u) << LogText();
    EXPECT_EQ(RuntimeRequests(), 1u) << LogText();
    EXPECT_EQ(CountInLog(kEntering), 1u) << LogText();
}

// A command written while the runtime request still waits for its answer, after the file has
// said "standby" again, is carried out once the request has ended.
TEST_F(WatchThread, ACommandWrittenWhileTheRuntimeRequestHangsIsCarriedOut) {
    StartStrell({"--hang"});
    StartWatcher(kCommandDirectory, {"DEVICE_RUNTIME_TIMEOUT_MS=2000"});
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] { return CountInLog("Starting Strell initiated.") == 1; }))
        << LogText();
    WriteCommandFile("restartce");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(power_).find("reset") != std::string::npos; }))
        << LogText();
    EXPECT_EQ(CountInLog("Error: Starting Strell failed."), 1u) << LogText();
    EXPECT_EQ(CountInLog("Reboot WindowsCE initiated."), 1u) << LogText();
    // The report of the second reset is the processor's own again, and skipped.
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kChanged) == 3; })) << LogText();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(CountInLog(kEntering), 2u) << LogText();
    EXPECT_EQ(LogMessages().back(), kChanged) << LogText();
}

// More changes than the kernel's event queue holds, while a report is processed, are one more
// change: the watcher goes on, and a later command runs.
TEST_F(WatchThread, AFloodBeyondTheEventQueueDuringProcessingLeavesTheWatcherWorking) {
    StartWatcher(kCommandDirectory);
    orv_test::FileHolder reader("exec sleep 4 <" + orv_test::ShellQuoted(commandFile_.string()),
                                commandFile_.string());
    ASSERT_TRUE(reader.Start());
    ASSERT_EQ(orv_test::RunShell(commandDir_, "printf x > other.txt"), 0);
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kEntering) == 1; })) << LogText();
    std::size_t limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    for (std::size_t i = 0; i < limit + 2000; ++i) {
        std::ofstream((commandDir_ / ("flood-" + std::to_string(i))).string()) << "x";
    }
    ASSERT_TRUE(WaitUntil([&] { return CountInLog(kEntering) == 2; })) << LogText();
    WriteCommandFile("restartsl");
    ASSERT_TRUE(WaitUntil([&] { return RuntimeRequests() == 1; })) << LogText();
    EXPECT_NE(ReadFile(trace_).find("event queue overflowed, taken as a change"),
              std::string::npos);
    EXPECT_EQ(CountInLog("ERROR: FindNextChangeNotification function failed."), 0u) << LogText();
    EXPECT_TRUE(!watcher_->Ended());
}

}  // namespace
