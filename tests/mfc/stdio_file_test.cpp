#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "file_holders.h"
#include "mfc_stdio_file.h"
#include "support/wide_string.h"

namespace {

using orv_test::ReadBytes;
using orv_test::TempDir;
using orv_test::Utf16le;
using orv_test::WriteBytes;

constexpr UINT kProbe = CFile::modeRead;
constexpr UINT kRead = CFile::modeRead | CFile::typeText;
constexpr UINT kRewrite = CFile::modeCreate | CFile::modeWrite | CFile::typeText;
constexpr UINT kAppend =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::typeText;

std::u16string Wide(const std::string& path) { return device::WideFromUtf8(path); }

TEST(StdioFileReadLine, ReadsTheFirstLineByTheUnitRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
        bool result;
        std::uint64_t position;  // where the next read starts
    } cases[] = {
        {"plain line", Utf16le(u"restartsl\nnext\n"), u"restartsl", true, 20},
        {"byte-order mark and CR LF", Utf16le(u"\uFEFFrestartsl\r\n"), u"\uFEFFrestartsl\r", true,
         24},
        {"8-bit text", "restartsl\n", u"\u6572\u7473\u7261\u7374\u0A6C", true, 10},
        {"no line feed", Utf16le(u"standby"), u"standby", true, 14},
        {"empty file", "", u"", false, 0},
        {"line feed first", Utf16le(u"\nrestartsl\n"), u"", false, 2},
        {"odd last byte", Utf16le(u"ab") + "c", u"ab", true, 5},
        {"zero unit", Utf16le(std::u16string(u"ab\0cd\nx", 7)), u"ab", true, 6},
        {"300 units", Utf16le(std::u16string(300, u'a') + u"\nz"), std::u16string(300, u'a'), true,
         602},
        {"128 units, no line feed", Utf16le(std::u16string(128, u'b')), std::u16string(128, u'b'),
         true, 256},
        {"128 units, then line feed", Utf16le(std::u16string(128, u'c') + u"\nz"),
         std::u16string(128, u'c'), true, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / "command.dev";
        WriteBytes(path, c.bytes);
        CStdioFile file;
        ASSERT_TRUE(file.Open(Wide(path).c_str(), kRead));
        file.SeekToBegin();
        CString text;
        EXPECT_EQ(file.ReadString(text), c.result ? TRUE : FALSE);
        EXPECT_EQ(std::u16string(text.View()), c.text);
        EXPECT_EQ(file.GetPosition(), c.position);
    }
}

TEST(StdioFileReadLine, ReadsLineAfterLine) {
    TempDir dir;
    std::string path = dir / "lines.txt";
    WriteBytes(path, Utf16le(u"one\r\n\ntwo"));
    CStdioFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kRead));
    CString text;
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_EQ(text, u"one\r");
    EXPECT_FALSE(file.ReadString(text));
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_EQ(text, u"two");
    EXPECT_FALSE(file.ReadString(text));
    EXPECT_EQ(file.GetPosition(), 18u);
}

TEST(StdioFileReadLine, AFirstLineOfAnyLengthComesWhole) {
    TempDir dir;
    std::string path = dir / "long.txt";
    std::u16string line(70000, u'x');
    line[69999] = u'y';
    WriteBytes(path, Utf16le(line + u"\n"));
    CStdioFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kRead));
    CString text;
    EXPECT_TRUE(file.ReadString(text));
    EXPECT_EQ(text.GetLength(), 70000);
    EXPECT_EQ(text.GetAt(69999), u'y');
}

// Into a buffer: at most n - 1 units with the line feed, the position just behind them.
TEST(StdioFileReadLine, ReadsIntoABufferPieceByPiece) {
    TempDir dir;
    std::string path = dir / "pieces.dev";
    WriteBytes(path, Utf16le(std::u16string(u"abcdef\ngh\0i\njk", 14)) + "l");
    CStdioFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kRead));
    struct Step {
        UINT units;
        std::u16string text;  // the buffer's units up to its terminating zero
        bool result;
        std::uint64_t position;
    } steps[] = {
        {4, u"abc", true, 6},                          // three units, no line feed yet
        {8, u"def\n", true, 14},                       // stops behind the line feed
        {8, std::u16string(u"gh\0i\n", 5), true, 24},  // a zero unit is taken like others
        {1, u"", false, 24},                           // no room
        {8, u"jk", true, 28},  // the end of the file; the odd last byte is not used
        {8, u"", false, 28},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.units);
        WCHAR buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        LPWSTR result = file.ReadString(buffer, step.units);
        EXPECT_EQ(result, step.result ? buffer : nullptr);
        std::u16string text(buffer, step.text.size());
        EXPECT_EQ(text, step.text);
        EXPECT_EQ(buffer[step.text.size()], 0);
        EXPECT_EQ(file.GetPosition(), step.position);
    }
}

TEST(StdioFileModes, OpenCreateAndKeepAsEachModeSays) {
    struct Case {
        const char* name;
        UINT flags;
        bool exists;
        bool opens;
        std::string contentAfter;  // "-" for no file
    } cases[] = {
        {"probe, missing", kProbe, false, false, "-"},
        {"probe, existing", kProbe, true, true, "old"},
        {"read, missing", kRead, false, false, "-"},
        {"read, existing", kRead, true, true, "old"},
        {"rewrite, missing", kRewrite, false, true, ""},
        {"rewrite, existing", kRewrite, true, true, ""},
        {"append, missing", kAppend, false, true, ""},
        {"append, existing", kAppend, true, true, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / "file";
        if (c.exists) WriteBytes(path, "old");
        CStdioFile file;
        EXPECT_EQ(file.Open(Wide(path).c_str(), c.flags), c.opens ? TRUE : FALSE);
        file.Close();
        EXPECT_EQ(std::filesystem::exists(path) ? ReadBytes(path) : "-", c.contentAfter);
    }
}

TEST(StdioFileWrite, WritesUnitsAndOneLineFeedWithoutAMark) {
    TempDir dir;
    std::string path = dir / "command.dev";
    WriteBytes(path, Utf16le(u"\uFEFFrestartsl and a much longer first line\r\nsecond\n"));
    CStdioFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kRewrite));
    file.WriteString(u"standby");
    file.Flush();
    file.Close();
    EXPECT_EQ(ReadBytes(path), std::string("s\0t\0a\0n\0d\0b\0y\0\n\0", 16));

    // The same object opens again; the log mode appends after the last byte, even when that
    // byte ends no line.
    WriteBytes(path, "xyz");
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kAppend | CFile::shareDenyWrite));
    EXPECT_EQ(file.SeekToEnd(), 3u);
    file.WriteString(u"\u00e9\r");
    file.WriteString(u"");
    file.Flush();
    file.Close();
    EXPECT_EQ(ReadBytes(path), "xyz" + Utf16le(u"\u00e9\r\n\n"));
}

TEST(StdioFileWrite, AnObjectDestroyedOpenClosesItsFile) {
    TempDir dir;
    std::string path = dir / "file";
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(Wide(path).c_str(), kRewrite));
        file.WriteString(u"a");
    }
    EXPECT_EQ(ReadBytes(path), Utf16le(u"a\n"));
    CStdioFile again;
    EXPECT_TRUE(again.Open(Wide(path).c_str(), kProbe));
}

// Storage running out after a successful open: the line is lost whole, nothing crashes, and
// the next write works once there is room again.
TEST(StdioFileWrite, AFailedWriteLeavesNoPartOfTheLine) {
    TempDir dir;
    std::string path = dir / "log";
    WriteBytes(path, std::string(90, 'a'));
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CStdioFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kAppend));
    file.SeekToEnd();
    file.WriteString(u"a line longer than the room left");
    file.Flush();
    file.WriteString(u"x");  // ignored until the file is closed
    file.Close();
    EXPECT_EQ(ReadBytes(path), std::string(90, 'a'));

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(file.Open(Wide(path).c_str(), kAppend));
    file.SeekToEnd();
    file.WriteString(u"next");
    file.Close();
    EXPECT_EQ(ReadBytes(path), std::string(90, 'a') + Utf16le(u"next\n"));
}

}  // namespace
