// Following the log while it is rotated: emptied after a copy, replaced by a new file, or cut
// and written anew before the follower looked. No line may be lost to any of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "log_file.h"
#include "log_lines.h"
#include "temp_dir.h"

namespace {

using operator_tools::LogFollower;
using operator_tools::Utf16LeBytes;
using Lines = std::vector<std::u16string>;

void Append(const std::string& path, const std::u16string& line) {
    std::ofstream(path, std::ios::binary | std::ios::app) << Utf16LeBytes(line + u"\n");
}

class Rotation : public ::testing::Test {
  protected:
    orv_test::TempDir dir_;
    std::string log_ = dir_ / "OrvLm40xxRemoteControl.log";
};

TEST_F(Rotation, NoLineIsLost) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> rotate;
        Lines after;
        std::string notice;
    } const cases[] = {
        {"copied beside the log, then emptied",
         [](const std::string& log) {
             Append(log, u"(01/01/2027 10:00:02): before the copy");
             std::filesystem::copy_file(log, log + ".1");
             std::filesystem::resize_file(log, 0);
             Append(log, u"(01/01/2027 10:00:03): after");
         },
         {u"(01/01/2027 10:00:02): before the copy", u"(01/01/2027 10:00:03): after"},
         "the log was emptied; reading it from its start"},
        {"emptied and written past the offset read",
         [](const std::string& log) {
             std::filesystem::resize_file(log, 0);
             for (char16_t c : std::u16string(u"abc")) {
                 Append(log, std::u16string(u"(01/01/2027 10:00:04): new line ") + c);
             }
         },
         {u"(01/01/2027 10:00:04): new line a", u"(01/01/2027 10:00:04): new line b",
          u"(01/01/2027 10:00:04): new line c"},
         "the log was emptied; reading it from its start"},
        {"moved away and replaced by a new file",
         [](const std::string& log) {
             Append(log, u"(01/01/2027 10:00:05): last of the old");
             std::filesystem::rename(log, log + ".1");
             Append(log, u"(01/01/2027 10:00:06): first of the new");
         },
         {u"(01/01/2027 10:00:05): last of the old", u"(01/01/2027 10:00:06): first of the new"},
         "the log was replaced by a new file; reading it from its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_);
        std::filesystem::remove(log_ + ".1");
        Append(log_, u"(01/01/2027 10:00:00): first");
        Append(log_, u"(01/01/2027 10:00:01): second");
        LogFollower follower(log_);
        ASSERT_TRUE(follower.Open());
        follower.StartAt(0);
        std::string notice;
        EXPECT_EQ(follower.ReadNew(&notice).size(), 2u);
        c.rotate(log_);
        EXPECT_EQ(follower.ReadNew(&notice), c.after);
        EXPECT_EQ(notice, c.notice);
        notice.clear();
        Append(log_, u"(01/01/2027 10:00:09): later");
        EXPECT_EQ(follower.ReadNew(&notice), Lines{u"(01/01/2027 10:00:09): later"});
        EXPECT_EQ(notice, "");
    }
}

TEST_F(Rotation, AnotherFileBesideTheLogIsNoCopyOfIt) {
    Append(log_, u"(01/01/2027 10:00:00): first");
    LogFollower follower(log_);
    ASSERT_TRUE(follower.Open());
    follower.StartAt(0);
    std::string notice;
    follower.ReadNew(&notice);
    // Longer than what was read, but other bytes where the follower stopped.
    Append(dir_ / "other.log", u"(01/01/2027 10:00:00): other text of the same length");
    std::filesystem::resize_file(log_, 0);
    Append(log_, u"(01/01/2027 10:00:01): new");
    EXPECT_EQ(follower.ReadNew(&notice), Lines{u"(01/01/2027 10:00:01): new"});
}

}  // namespace
