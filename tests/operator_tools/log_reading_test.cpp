// Reading the UTF-16LE event log: lines found on their line feeds whatever the pieces read,
// the last N lines of a file, and the message behind the time stamp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_holders.h"
#include "log_file.h"
#include "log_lines.h"

namespace {

using operator_tools::LogLineSplitter;
using operator_tools::Utf16LeBytes;

// U+0A0A and U+0A00 hold the byte 0A, and the pair of U+1F3B5 spans four bytes: none of them
// may end or cut a line, however the bytes arrive.
const std::u16string kAwkward = u"a\u0A0A\u0A00 \U0001F3B5 \u00FC";

TEST(LogLineSplitter, FindsWholeLinesWhateverThePieces) {
    std::string bytes = Utf16LeBytes(kAwkward + u"\n" + u"second\n" + u"\n" + u"open");
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, bytes.size()}) {
        SCOPED_TRACE(piece);
        LogLineSplitter splitter;
        std::vector<std::u16string> lines;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            splitter.Feed(std::string_view(bytes).substr(at, piece));
            for (auto& line : splitter.TakeLines()) lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::u16string>{kAwkward, u"second", u""}));
        EXPECT_EQ(splitter.Rest(), u"open");
    }
}

TEST(LogLineSplitter, RestHoldsOnlyWholeCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string rest;
    } const cases[] = {
        {"lone byte", Utf16LeBytes(u"ab") + "c", u"ab"},
        {"high surrogate without its partner", Utf16LeBytes(u"x\xD83C"), u"x"},
        {"whole pair", Utf16LeBytes(u"x\U0001F3B5"), u"x\U0001F3B5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLineSplitter splitter;
        splitter.Feed(c.bytes);
        EXPECT_TRUE(splitter.TakeLines().empty());
        EXPECT_EQ(splitter.Rest(), c.rest);
    }
}

TEST(LogLineSplitter, SkipsTheLineItStartsIn) {
    LogLineSplitter splitter;
    splitter.SkipToNextLine();
    splitter.Feed(Utf16LeBytes(u"tail of a line\nnext\n"));
    EXPECT_EQ(splitter.TakeLines(), std::vector<std::u16string>{u"next"});
}

TEST(LogLines, MessageIsTheLineWithoutItsStamp) {
    EXPECT_EQ(operator_tools::MessageOf(u"(05/03/2024 14:07:09): Watch dir has been changed."),
              u"Watch dir has been changed.");
    EXPECT_EQ(operator_tools::MessageOf(u": outside the clock's range"),
              u"outside the clock's range");
    EXPECT_EQ(operator_tools::MessageOf(u"(not a stamp): x"), u"(not a stamp): x");
}

class LastLines : public ::testing::Test {
  protected:
    std::uint64_t StartOf(const std::string& bytes, std::uint64_t count) {
        std::string path = dir_ / "log";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::uint64_t start = operator_tools::StartOfLastLines(fd, bytes.size(), count);
        close(fd);
        return start;
    }
    orv_test::TempDir dir_;
};

TEST_F(LastLines, BeginWhereTheNthLineFromTheEndBegins) {
    const std::string log = Utf16LeBytes(u"one\n" + kAwkward + u"\nthree\n");
    const std::size_t two = Utf16LeBytes(u"one\n").size();
    const std::size_t three = log.size() - Utf16LeBytes(u"three\n").size();
    struct Case {
        std::string bytes;
        std::uint64_t count, start;
    } const cases[] = {
        {log, 0, log.size()},
        {log, 1, three},
        {log, 2, two},
        {log, 3, 0},
        {log, 99, 0},
        {"", 5, 0},
        {log + Utf16LeBytes(u"open"), 1, log.size()},  // a last line without its line feed
        {log + "x", 1, three},                         // a lone last byte is no unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, " << c.count << " lines");
        EXPECT_EQ(StartOf(c.bytes, c.count), c.start);
    }
}

TEST_F(LastLines, LongLogIsReadInPieces) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i) {
        text += u"(05/03/2024 14:07:09): line ";
        text += static_cast<char16_t>(u'a' + i % 26);
        text += u"\n";
    }
    std::string bytes = Utf16LeBytes(text);
    std::uint64_t start = StartOf(bytes, 3);
    EXPECT_EQ(bytes.size() - start, Utf16LeBytes(u"(05/03/2024 14:07:09): line x\n").size() * 3);
}

}  // namespace
