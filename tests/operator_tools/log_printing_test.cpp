// The log printed as it is read: UTF-8 exactly as the layer converts it, whole lines only, in
// pieces that may cut a line or a character anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "log_lines.h"
#include "log_printer.h"
#include "support/wide_string.h"
#include "temp_dir.h"

namespace {

using operator_tools::PrintedLines;
using operator_tools::Utf16LeBytes;

TEST(LogText, Utf8IsTheLayersConversion) {
    // ASCII runs of every length around the four-unit step, then what is not ASCII.
    const std::u16string cases[] = {
        u"",
        u"abc",
        u"abcd\u00FC",
        u"abcde\u20AC f",
        u"abcdefg\U0001F3B5xyz",
        u"\u0A0A\u0A00\uFFFF",
        u"lone high \xD83C end",
        u"lone low \xDF35",
        u"high at the end \xD83C",
        u"nul \0 inside",
        u"\u007F\u0080\u07FF\u0800",
    };
    for (const std::u16string& text : cases) {
        SCOPED_TRACE(device::Utf8TextFromWide(text));
        std::string out = "kept ";
        operator_tools::AppendUtf8OfLogText(out, Utf16LeBytes(text));
        EXPECT_EQ(out, "kept " + device::Utf8TextFromWide(text));
    }
}

class PrintLines : public ::testing::Test {
  protected:
    // Writes `bytes` as the log and prints [begin, end); the text printed goes to `printed`.
    PrintedLines Print(const std::string& bytes, std::uint64_t begin, std::uint64_t end,
                       bool withRest, std::string* printed) {
        std::string path = dir_ / "log";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        char* text = nullptr;
        std::size_t length = 0;
        std::FILE* out = open_memstream(&text, &length);
        PrintedLines result = operator_tools::PrintLogLines(fd, begin, end, withRest, out);
        std::fclose(out);
        printed->assign(text, length);
        std::free(text);
        close(fd);
        return result;
    }
    orv_test::TempDir dir_;
};

TEST_F(PrintLines, WholeLinesAndTheRestOnlyWhenAsked) {
    const std::string lines = Utf16LeBytes(u"one\ntwo \U0001F3B5\n");
    const std::string log = lines + Utf16LeBytes(u"open \xD83C") + "x";  // a lone last byte
    struct Case {
        const char* name;
        std::uint64_t begin, end;
        bool withRest;
        std::string printed;
        std::uint64_t stop;
    } const cases[] = {
        {"all, with the rest", 0, log.size(), true, "one\ntwo \U0001F3B5\nopen \n", lines.size()},
        {"all, without the rest", 0, log.size(), false, "one\ntwo \U0001F3B5\n", lines.size()},
        {"from the second line", 8, log.size(), false, "two \U0001F3B5\n", lines.size()},
        {"an end inside a line", 0, 10, true, "one\nt\n", 8},
        {"nothing", log.size(), log.size(), true, "", log.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string printed;
        PrintedLines result = Print(log, c.begin, c.end, c.withRest, &printed);
        EXPECT_TRUE(result.read);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(result.end, c.stop);
    }
}

TEST_F(PrintLines, LinesAndCharactersAcrossPieces) {
    // A line longer than any piece, with a surrogate pair at every offset around the edges.
    std::u16string text;
    for (int i = 0; i < 100000; ++i) text += i % 7 == 0 ? u"\U0001F3B5" : u"ab\u00FC";
    text += u"\nshort\n";
    std::string printed;
    std::string bytes = Utf16LeBytes(text);
    PrintedLines result = Print(bytes, 0, bytes.size(), false, &printed);
    EXPECT_EQ(printed, device::Utf8TextFromWide(text));
    EXPECT_EQ(result.end, bytes.size());
}

TEST_F(PrintLines, ALogCutMeanwhilePrintsWhatIsThere) {
    std::string printed;
    std::string bytes = Utf16LeBytes(u"one\ntwo\n");
    PrintedLines result = Print(bytes, 0, bytes.size() + 400, true, &printed);
    EXPECT_EQ(printed, "one\ntwo\n");
    EXPECT_EQ(result.end, bytes.size());
}

}  // namespace
