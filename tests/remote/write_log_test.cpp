/*
 * Checks the bytes WriteLog puts into the event log: a time stamp, ": ", the message and a line
 * feed, in UTF-16LE without a byte order mark. Lines are appended to what is there, and a line
 * that cannot be written is dropped, whether the directory is missing or another process holds the
 * file for writing. The last test needs a different clock, so it runs WriteLog in a separate probe
 * program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>

#include "event_log.h"
#include "file_holders.h"
#include "mfc_time.h"
#include "remote_fixture.h"

namespace {

using orv_test::FileHolder;
using orv_test::ShellQuoted;
using remote_test::ReadBytes;
using remote_test::Utf16le;
using remote_test::WriteBytes;

class WriteLogTest : public remote_test::RemoteTest {
  protected:
    static std::u16string StampAt(time_t t) {
        return std::u16string(CTime(t).Format(u"(%d/%m/%Y %H:%M:%S)").View());
    }
};

TEST_F(WriteLogTest, CreatesTheLogWithOneStampedLineAndNoMark) {
    // The clock is read on both sides of the call, so a second that turns over in between does not
    // fail the test; the line must carry one of the two stamps.
    time_t before = time(nullptr);
    WriteLog(u"Watch dir has been changed.");
    time_t after = time(nullptr);

    std::string bytes = ReadBytes(LogPath());
    // 21 characters of stamp, 2 of ": ", 27 of message and the line feed make 51 units, or 102
    // bytes.
    ASSERT_EQ(bytes.size(), 102u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("(\0", 2));
    std::string atBefore = Utf16le(StampAt(before) + u": Watch dir has been changed.\n");
    std::string atAfter = Utf16le(StampAt(after) + u": Watch dir has been changed.\n");
    EXPECT_TRUE(bytes == atBefore || bytes == atAfter);
}

TEST_F(WriteLogTest, AppendsRightAfterTheLastByteAndWritesMessagesUnchanged) {
    WriteBytes(LogPath(), Utf16le(u"no line end"));
    WriteLog(u"two\nlines");
    WriteLog(u"");
    WriteLog(u"%s %d \r");

    // Each stamp shown as "S": a message's line feed starts a line without one.
    std::u16string units = Units(ReadBytes(LogPath()));
    ASSERT_EQ(units.substr(0, 11), u"no line end");
    std::u16string masked;
    for (std::size_t start = 11; start < units.size();) {
        // Without a further line feed find returns npos, and the minimum then takes the last unit
        // as the end. This also keeps end + 1 from wrapping to 0.
        std::size_t end = std::min(units.find(u'\n', start), units.size() - 1);
        std::u16string line = units.substr(start, end + 1 - start);
        // Cuts the 21 characters of the stamp but keeps ": ", so an empty message shows as "S: ".
        masked += HasStamp(line) ? u"S" + line.substr(21) : line;
        start = end + 1;
    }
    EXPECT_EQ(masked, u"S: two\nlines\nS: \nS: %s %d \r\n");
}

TEST_F(WriteLogTest, AMissingLogDirectoryIsNeverCreated) {
    std::filesystem::remove_all(LogDirectory());
    WriteLog(u"dropped");
    EXPECT_FALSE(std::filesystem::exists(LogDirectory()));
}

TEST_F(WriteLogTest, AWriterHoldingTheLogCostsOnlyTheLinesWhileItHoldsIt) {
    WriteLog(u"first");
    FileHolder writer("exec 3>>" + ShellQuoted(LogPath()) + "; exec sleep 30", LogPath());
    ASSERT_TRUE(writer.Start());
    // The line is neither kept for later nor waited for: it is still missing after the writer has
    // gone.
    WriteLog(u"lost");
    writer.Stop();
    WriteLog(u"kept");
    EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"first", u"kept"}));
}

TEST_F(WriteLogTest, FollowingTheLogCostsNoLine) {
    WriteLog(u"before");
    std::string followed = Path("followed");
    // tail opens the log only for reading, and unlike a writer that does not stop WriteLog. "-c
    // +1" starts at the first byte, so the copy can be compared with the whole log.
    FileHolder follower(
        "exec tail -c +1 -f " + ShellQuoted(LogPath()) + " >" + ShellQuoted(followed), LogPath());
    ASSERT_TRUE(follower.Start());
    WriteLog(u"one");
    WriteLog(u"two");
    EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"before", u"one", u"two"}));
    // The follower sees every byte.
    for (int waited = 0; ReadBytes(followed) != ReadBytes(LogPath()) && waited < 20000;
         waited += 10) {
        orv_test::PauseMs(10);
    }
    EXPECT_EQ(ReadBytes(followed), ReadBytes(LogPath()));
}

TEST_F(WriteLogTest, AClockBefore1970GivesAnEmptyStamp) {
    std::string probe = std::string(ORV_BINARY_DIR) + "/bin/write_log_probe";
    // The sanitizers' run-times want to come first; the clock library is preloaded before.
    std::string asan = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
    // The clock library is preloaded by itself: the faketime wrapper refuses to run when a
    // process of its pid once left its shared clock behind (a program that ends with _exit).
    int status = system(("LD_PRELOAD=\"$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)\" "
                         "FAKETIME='@1969-07-20 20:17:40' " +
                         ShellQuoted(probe) + " 'landing'")
                            .c_str());
    ASSERT_EQ(status, 0);
    // Only the stamp is missing; the separator and message are still written. The bytes are
    // compared directly because LogMessages would reject a line without a stamp.
    EXPECT_EQ(ReadBytes(LogPath()), Utf16le(u": landing\n"));
}

}  // namespace
