/*
 * Runs ExecuteStateCommand on a command file under a temporary device root and checks what it
 * leaves behind: the event log, the command file, the simulator's record of runtime requests and
 * the power layer's record of resets. A table covers how keywords are found in the first line and
 * which one wins. Further tests hold the file open from another process, signal the tool's end, or
 * make the file read-only, to pin down the retries and the order of steps. That order matters: the
 * file is set back to standby before a reset is requested, so the same command cannot fire again
 * after the boot.
 */
#include "command_processor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_holders.h"
#include "remote_fixture.h"
#include "tool_ending.h"

namespace {

using orv_test::FileHolder;
using orv_test::ShellQuoted;
using remote_test::ReadBytes;
using remote_test::StandbyBytes;
using remote_test::Utf16le;
using remote_test::WriteBytes;
using Messages = std::vector<std::u16string>;

const std::u16string kReset = u"Reset config settings to Mode:Standby";
const Messages kRuntimeStarted = {kReset, u"Starting Strell initiated.",
                                  u"Entering StartStopSL Function",
                                  u"Error: Starting Strell successful."};
const Messages kDeviceReset = {kReset, u"Reboot WindowsCE initiated."};
const Messages kConfigured = {kReset};
const Messages kNothing = {};
// One start asks for the address first and then writes state 5 to port 851. The address is the one
// the simulator reports when no --net-id is given.
const std::string kStartRecorded =
    "address\nwrite net=5.10.20.30.1.1 port=851 state=5 device=0 length=0\n";
const std::string kResetRecorded = "reset flags=0x00800000 options=0x1000\n";
const std::u16string kOpenError =
    u"Error: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev).";

// One row of the table. An empty after list means more than a silent log: the test then also
// expects the file to keep its bytes and rewritten to be FALSE.
struct ProcessorCase {
    const char* name;
    std::string content;
    std::u16string line;  // the first line as read
    Messages after;       // what is logged after "Config string found! Mode:<line>"
    std::string simRecord;
    std::string powerRecord;
    std::vector<std::string> simOptions = {};
};

// Names a row in test output.
void PrintTo(const ProcessorCase& c, std::ostream* out) { *out << c.name; }

// Leaves the text as single bytes, unlike Utf16le. The reader still takes two bytes per unit, so
// 'r' 0x72 and 'e' 0x65 become 0x6572, and the ten bytes of "restartsl\n" turn into five units
// without a line feed or a keyword.
std::string Ascii(const char* text) { return text; }

// Keywords match anywhere in the first line, and case counts. When several are present, configsl
// beats restartsl and restartsl beats restartce, whatever their order in the text; standby next to
// another keyword changes nothing. In keyword_across_pieces the 4090 letters leave room for
// "restar" in the first piece, and "tsl" opens the second. The row with a zero unit passes its
// length, 13, because the string would otherwise end after "ab".
const ProcessorCase kCases[] = {
    {"restartsl", Utf16le(u"restartsl\n"), u"restartsl", kRuntimeStarted, kStartRecorded, ""},
    {"restartsl_refused",
     Utf16le(u"restartsl"),
     u"restartsl",
     {kReset, u"Starting Strell initiated.", u"Entering StartStopSL Function",
      u"Error: RdxSyncWriteControlReq: Code -42", u"Error: Starting Strell failed."},
     kStartRecorded,
     "",
     {"--fail-write", "-42"}},
    {"restartce", Utf16le(u"restartce\n"), u"restartce", kDeviceReset, "", kResetRecorded},
    {"configsl", Utf16le(u"configsl\n"), u"configsl", kConfigured, "", ""},
    {"standby", Utf16le(u"standby\n"), u"standby", kNothing, "", ""},
    {"empty", "", u"", kNothing, "", ""},
    {"second_line_only", Utf16le(u"standby\nrestartsl\n"), u"standby", kNothing, "", ""},
    {"capitals", Utf16le(u"RESTARTSL\n"), u"RESTARTSL", kNothing, "", ""},
    {"inside_other_text", Utf16le(u"xrestartslx\n"), u"xrestartslx", kRuntimeStarted,
     kStartRecorded, ""},
    {"restartsl_before_restartce", Utf16le(u"restartsl restartce"), u"restartsl restartce",
     kRuntimeStarted, kStartRecorded, ""},
    {"configsl_and_restartsl", Utf16le(u"restartsl,configsl"), u"restartsl,configsl", kConfigured,
     "", ""},
    {"standby_and_restartce", Utf16le(u"standby restartce"), u"standby restartce", kDeviceReset, "",
     kResetRecorded},
    {"mark_and_crlf", Utf16le(u"\uFEFFrestartsl\r\n"), u"\uFEFFrestartsl\r", kRuntimeStarted,
     kStartRecorded, ""},
    {"eight_bit", Ascii("restartsl\n"), u"\u6572\u7473\u7261\u7374\u0A6C", kNothing, "", ""},
    {"line_of_2000", Utf16le(std::u16string(1991, u'a') + u"restartsl\nx"),
     std::u16string(1991, u'a') + u"restartsl", kRuntimeStarted, kStartRecorded, ""},
    // The line is read in pieces of 4096 units; a keyword across two of them is found, and the
    // keyword tested last wins however far apart the keywords stand.
    {"keyword_across_pieces", Utf16le(std::u16string(4090, u'a') + u"restartsl"),
     std::u16string(4090, u'a') + u"restartsl", kRuntimeStarted, kStartRecorded, ""},
    {"last_tested_wins_far_apart",
     Utf16le(u"configsl" + std::u16string(100000, u'a') + u"restartce\n"),
     u"configsl" + std::u16string(100000, u'a') + u"restartce", kConfigured, "", ""},
    {"zero_unit_ends_the_line", Utf16le(std::u16string(u"ab\0restartsl\n", 13)), u"ab", kNothing,
     "", ""},
    {"zero_unit_after_a_piece",
     Utf16le(std::u16string(4096, u'a') + std::u16string(1, u'\0') + u"restartce"),
     std::u16string(4096, u'a'), kNothing, "", ""},
    {"line_feed_after_a_piece", Utf16le(std::u16string(4096, u'a') + u"\nrestartsl"),
     std::u16string(4096, u'a'), kNothing, "", ""},
};

class ProcessorTable : public remote_test::RemoteTest,
                       public ::testing::WithParamInterface<ProcessorCase> {};

TEST_P(ProcessorTable, LogsRewritesAndActsAsTheKeywordSays) {
    const ProcessorCase& c = GetParam();
    std::vector<std::string> options = c.simOptions;
    // The simulator has to listen before the command runs, since a restartsl row connects to it
    // during the call.
    StartRecordingSim(options);
    WriteBytes(CommandPath(), c.content);

    // Neither TRUE nor FALSE, so the check at the end fails if the processor leaves the variable
    // unset.
    BOOL rewritten = 2;
    // The result is 1 once the file has been read, even when no keyword is found or the runtime
    // refuses the start.
    EXPECT_EQ(ExecuteStateCommand(CommandDevicePath(), &rewritten), 1);

    bool acts = !c.after.empty();
    // Of a long message only the first 1023 characters reach the log.
    std::u16string found = (u"Config string found! Mode:" + c.line).substr(0, 1023);
    // The prefix takes 26 of the 1023 characters, which leaves 997 for the line. In line_of_2000
    // the log therefore shows only letters 'a', yet the keyword behind them is still acted on.
    Messages expected = {u"Entering ExecuteStateCommand ...", u"Reading config file.", found};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(LogMessages(), expected);
    // The whole file is replaced, not just its first line, and reading "standby" again does
    // nothing, so a command is carried out once.
    EXPECT_EQ(ReadBytes(CommandPath()), acts ? StandbyBytes() : c.content);
    EXPECT_EQ(rewritten, acts ? TRUE : FALSE);
    EXPECT_EQ(ReadBytes(Path("strell.record")), c.simRecord);
    EXPECT_EQ(ReadBytes(Path("power.record")), c.powerRecord);
}

INSTANTIATE_TEST_SUITE_P(Keywords, ProcessorTable, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

class ProcessorTest : public remote_test::RemoteTest {
  protected:
    void TearDown() override {
        // The event is a global that outlives the test. Left signalled, it would end the processor
        // of the next test in this process, and left closed but not zeroed it would be a stale
        // handle.
        if (ToolEndingEvent != 0) CloseHandle(ToolEndingEvent);
        ToolEndingEvent = 0;
        RemoteTest::TearDown();
    }

    // How often the command file was found held, from the layer's trace.
    int RefusedOpens() const {
        std::string trace = ReadBytes(Path("trace"));
        std::string needle = "CreateFileW " + CommandPath() + " ";
        int count = 0;
        // Stepping one past each match keeps find from returning the same line forever. Error 32
        // is the Win32 sharing violation, so opens that failed for another reason are not counted.
        // A line still being written is simply counted by a later call.
        for (std::size_t at = 0; (at = trace.find(needle, at)) != std::string::npos; ++at) {
            std::size_t end = trace.find('\n', at);
            if (trace.substr(at, end - at).find("error 32") != std::string::npos) ++count;
        }
        return count;
    }
};

TEST_F(ProcessorTest, AMissingFileIsWaitedForFiveTimesThenReported) {
    auto start = std::chrono::steady_clock::now();
    BOOL rewritten = 2;
    EXPECT_EQ(ExecuteStateCommand(CommandDevicePath(), &rewritten), 0);
    // A lower bound only, since a loaded machine may take longer. The steady clock keeps changes
    // of the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(LogMessages(), (Messages{u"Entering ExecuteStateCommand ...", kOpenError}));
    EXPECT_FALSE(std::filesystem::exists(CommandPath()));
    EXPECT_EQ(rewritten, FALSE);
}

TEST_F(ProcessorTest, AFileHeldTooLongIsNotReadAtAll) {
    WriteBytes(CommandPath(), Utf16le(u"configsl\n"));
    // The shell opens the file on descriptor 3 and then becomes the sleep, which inherits it. One
    // process thus holds the file, and ending it releases the file.
    FileHolder writer("exec 3>>" + ShellQuoted(CommandPath()) + "; exec sleep 60", CommandPath());
    ASSERT_TRUE(writer.Start());
    EXPECT_EQ(ExecuteStateCommand(CommandDevicePath()), 0);
    EXPECT_EQ(LogMessages(), (Messages{u"Entering ExecuteStateCommand ...", kOpenError}));
    EXPECT_EQ(ReadBytes(CommandPath()), Utf16le(u"configsl\n"));
    EXPECT_EQ(RefusedOpens(), 6);  // five probes and the read
}

TEST_F(ProcessorTest, AFileReleasedInTimeIsReadInTheNextAttempt) {
    WriteBytes(CommandPath(), Utf16le(u"configsl\n"));
    FileHolder writer("exec 3>>" + ShellQuoted(CommandPath()) + "; exec sleep 60", CommandPath());
    ASSERT_TRUE(writer.Start());
    int result = -1;
    std::thread processor([&] { result = ExecuteStateCommand(CommandDevicePath()); });
    // Releasing the file only after two refused opens proves that the processor met it held and
    // tried again. The limit of about 60 seconds keeps a processor that never probes from hanging
    // the test.
    for (int waited = 0; RefusedOpens() < 2 && waited < 60000; waited += 10) {
        orv_test::PauseMs(10);
    }
    writer.Stop();
    processor.join();
    EXPECT_EQ(result, 1);
    EXPECT_GE(RefusedOpens(), 2);
    // A range, because the processor may probe again between the count above and the release.
    // Staying below the six of a file held throughout shows that it was read before the attempts
    // ran out.
    EXPECT_LE(RefusedOpens(), 4);
    EXPECT_EQ(LogMessages(), (Messages{u"Entering ExecuteStateCommand ...", u"Reading config file.",
                                       u"Config string found! Mode:configsl", kReset}));
    EXPECT_EQ(ReadBytes(CommandPath()), StandbyBytes());
}

// The reset is requested only once the command file holds "standby" on storage: the power
// layer's record is a FIFO here, so its open stops the request until the test has looked.
TEST_F(ProcessorTest, TheDeviceResetFollowsTheRewrittenFile) {
    std::string fifo = Path("power.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("DEVICE_POWER", ("record:" + fifo).c_str(), 1);
    WriteBytes(CommandPath(), Utf16le(u"restartce and more\nsecond line\n"));

    std::thread processor([&] {
        ExecuteStateCommand(CommandDevicePath());
        // Frees the reader below should the request never come.
        int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) close(unblock);
    });
    int request = open(fifo.c_str(), O_RDONLY);
    // Opening a FIFO for reading blocks until a writer opens it, so the file is read here as it
    // stood when the reset was requested. Read after the join, it would show the final state and
    // say nothing about the order.
    std::string atRequest = ReadBytes(CommandPath());
    std::string record;
    char buffer[256];
    // read returns 0 once the writing end is closed, which ends the record.
    for (ssize_t got; (got = read(request, buffer, sizeof buffer)) > 0;) {
        record.append(buffer, static_cast<std::size_t>(got));
    }
    close(request);
    processor.join();
    EXPECT_EQ(record, kResetRecorded);
    EXPECT_EQ(atRequest, StandbyBytes());
    Messages messages = LogMessages();
    // Stops the test before the indexing below could run past the end. Entries 0 to 2 are the
    // entering, reading and keyword lines.
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[3], kReset);
    EXPECT_EQ(messages[4], u"Reboot WindowsCE initiated.");
}

// A reset that the power layer refuses is said after the reset line, with its error code.
TEST_F(ProcessorTest, ARefusedDeviceResetIsLoggedWithItsCode) {
    // The record backend cannot append to a directory: the reset fails.
    std::filesystem::create_directory(Path("power.dir"));
    setenv("DEVICE_POWER", ("record:" + Path("power.dir")).c_str(), 1);
    WriteBytes(CommandPath(), Utf16le(u"restartce\n"));
    EXPECT_EQ(ExecuteStateCommand(CommandDevicePath()), 1);
    EXPECT_EQ(
        LogMessages(),
        (Messages{u"Entering ExecuteStateCommand ...", u"Reading config file.",
                  u"Config string found! Mode:restartce", kReset, u"Reboot WindowsCE initiated.",
                  u"Error: Reboot WindowsCE failed: Code 5"}));  // ERROR_ACCESS_DENIED
    // The file was rewritten before the request, so a refused reset is not tried again from the
    // file.
    EXPECT_EQ(ReadBytes(CommandPath()), StandbyBytes());
}

// The tool ending while the processor still waits for the file: it stops at once and leaves
// the command whole for the next start.
TEST_F(ProcessorTest, AnEndDuringTheProbesLeavesTheFileWhole) {
    StartRecordingSim();
    // Manual reset and not yet signalled: once set it stays set, so a wait that starts after
    // SetEvent ends too.
    ToolEndingEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ToolEndingEvent, HANDLE{0});
    WriteBytes(CommandPath(), Utf16le(u"restartsl\n"));
    FileHolder writer("exec 3>>" + ShellQuoted(CommandPath()) + "; exec sleep 60", CommandPath());
    ASSERT_TRUE(writer.Start());
    int result = -1;
    std::thread processor([&] { result = ExecuteStateCommand(CommandDevicePath()); });
    // One refused open shows that the processor is past its start and among the probes before the
    // end is signalled.
    for (int waited = 0; RefusedOpens() < 1 && waited < 60000; waited += 10) {
        orv_test::PauseMs(10);
    }
    SetEvent(ToolEndingEvent);
    // Joined while the writer still holds the file, so the processor can only have stopped because
    // of the event.
    processor.join();
    writer.Stop();
    EXPECT_EQ(result, 0);
    // No probe follows the signal, and neither does the final read that a file held to the end
    // still gets.
    EXPECT_EQ(RefusedOpens(), 1);
    EXPECT_EQ(LogMessages(), (Messages{u"Entering ExecuteStateCommand ...",
                                       u"Error: Tool ending, config file left unchanged."}));
    EXPECT_EQ(ReadBytes(CommandPath()), Utf16le(u"restartsl\n"));
    EXPECT_EQ(ReadBytes(Path("strell.record")), "");
}

// A file that can be read but not rewritten: the error is logged after the keyword. The
// runtime's keywords are carried out all the same; a device reset is not, as its command would
// fire again after the boot.
struct UnwritableCase {
    const char* keyword;
    Messages after;  // what is logged after the open error
    std::string simRecord;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.keyword; }

// No row expects kReset: that line belongs to a successful rewrite, and the open error stands in
// its place.
const UnwritableCase kUnwritableCases[] = {
    {"restartce", {u"Error: Reboot WindowsCE not initiated, config file keeps the command."}, ""},
    {"restartsl",
     {u"Starting Strell initiated.", u"Entering StartStopSL Function",
      u"Error: Starting Strell successful."},
     kStartRecorded},
    {"configsl", {}, ""},
};

class UnwritableFile : public ProcessorTest,
                       public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, LogsTheOpenErrorAndActsAsItsKeywordAllows) {
    const UnwritableCase& c = GetParam();
    StartRecordingSim();
    std::u16string keyword = device::WideFromUtf8(c.keyword);
    WriteBytes(CommandPath(), Utf16le(keyword + u"\n"));
    ASSERT_EQ(chmod(CommandPath().c_str(), 0444), 0);
    int status = 0;
    if (geteuid() == 0) {
        // Root may write anything; an unprivileged user may not.
        for (const std::string& dir :
             {root_->path().string(), Path("Hard Disk"), LogDirectory(), CommandDirectory()}) {
            ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        }
        ASSERT_EQ(chmod(Path("strell.sock").c_str(), 0777), 0);
        // The change of user cannot be undone, so it happens in a child and the test process stays
        // root for the checks and the cleanup.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because without root the process may no longer change it. The
            // 99 cannot be mistaken for an encoded outcome.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            BOOL rewritten = 2;
            int result = ExecuteStateCommand(CommandDevicePath(), &rewritten);
            // Packs both outcomes into the exit status: result 1 with rewritten FALSE gives 10,
            // and an untouched rewritten would give 12. _exit keeps the child from running the
            // test program's own exit handlers.
            _exit(result * 10 + rewritten);
        }
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        status = WEXITSTATUS(status);
    } else {
        BOOL rewritten = 2;
        status = ExecuteStateCommand(CommandDevicePath(), &rewritten) * 10 + rewritten;
    }
    EXPECT_EQ(status, 10);  // result 1, not rewritten
    Messages expected = {u"Entering ExecuteStateCommand ...", u"Reading config file.",
                         u"Config string found! Mode:" + keyword, kOpenError};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(LogMessages(), expected);
    EXPECT_EQ(ReadBytes(CommandPath()), Utf16le(keyword + u"\n"));
    // Holds for restartce too: with the command still in the file, the reset is not even
    // requested.
    EXPECT_EQ(ReadBytes(Path("power.record")), "");
    EXPECT_EQ(ReadBytes(Path("strell.record")), c.simRecord);
}

INSTANTIATE_TEST_SUITE_P(Keywords, UnwritableFile, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& row) { return std::string(row.param.keyword); });

}  // namespace
