#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "mfc_string.h"
#include "mfc_time.h"
#include "win_error.h"

namespace {

TEST(CStringFormat, WideConversionsAsThePlatformsPrintf) {
    struct Case {
        std::u16string expected;
        CString formatted;
    } cases[] = {
        {u"Mode:restartsl\r",
         [] {
             CString s;
             s.Format(u"Mode:%s", u"restartsl\r");
             return s;
         }()},
        {u"Code -7",
         [] {
             CString s;
             s.Format(u"Code %d", -7);
             return s;
         }()},
        {u"[  42|ff|0X1F]",
         [] {
             CString s;
             s.Format(u"[%4d|%x|%#X]", 42, 255u, 31u);
             return s;
         }()},
        {u"[ab   |  é]",
         [] {
             CString s;
             s.Format(u"[%-5s|%3ls]", u"ab", u"é");
             return s;
         }()},
        {u"narrow é, 100%",
         [] {
             CString s;
             s.Format(u"narrow %hs, 100%%", "é");
             return s;
         }()},
        {u"x(null)",
         [] {
             CString s;
             s.Format(u"x%s", static_cast<LPCWSTR>(nullptr));
             return s;
         }()},
        {u"-9000000000 z",
         [] {
             CString s;
             s.Format(u"%lld %c", -9000000000LL, u'z');
             return s;
         }()},
        // What is no conversion shows as it stands, a character beyond ASCII whose low byte
        // names one (U+0173, 's') included.
        {u"[%5q|%\u0173|100%]",
         [] {
             CString s;
             s.Format(u"[%5q|%\u0173|100%]");
             return s;
         }()},
        {u"ends in %l",
         [] {
             CString s;
             s.Format(u"ends in %l");
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(std::u16string(c.formatted.View()), c.expected);
    }
}

TEST(CStringText, FindAndCutCountCodeUnits) {
    CString line(u"xxrestartslyy\U0001F600");
    EXPECT_EQ(line.GetLength(), 15);  // the emoji is two code units
    EXPECT_EQ(line.Find(u"restartsl"), 2);
    EXPECT_EQ(line.Find(u"RESTARTSL"), -1);
    EXPECT_EQ(line.Find(u"restartsl", 3), -1);
    EXPECT_EQ(std::u16string(line.Left(4).View()), u"xxre");
    EXPECT_EQ(line.Left(99), line);
    EXPECT_EQ(std::u16string(line.Mid(11, 2).View()), u"yy");
    EXPECT_EQ(CString(u"a") + CString(u"b"), u"ab");
}

// No exception leaves the string class: an index out of range is reported the platform's way.
TEST(CStringText, GetAtOutOfRangeGivesZeroAndTheLastError) {
    const CString word(u"ab");
    SetLastError(0);
    EXPECT_EQ(word.GetAt(1), u'b');
    EXPECT_EQ(word.GetAt(2), u'\0') << "the terminating 0 is in range";
    EXPECT_EQ(GetLastError(), 0u);
    for (int index : {3, -1, 1 << 30}) {
        SetLastError(0);
        EXPECT_EQ(word.GetAt(index), u'\0') << index;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << index;
    }
    EXPECT_EQ(CString().GetAt(0), u'\0');
}

class CTimeFormat : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = getenv("TZ") != nullptr ? getenv("TZ") : ""; }
    void TearDown() override {
        setenv("TZ", saved_.c_str(), 1);
        tzset();
    }
    static std::u16string Stamp(std::int64_t t, const char* tz) {
        setenv("TZ", tz, 1);
        return std::u16string(CTime(t).Format(u"(%d/%m/%Y %H:%M:%S)").View());
    }
    std::string saved_;
};

TEST_F(CTimeFormat, LocalTimeWithTheZoneAndSummerTime) {
    const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
    EXPECT_EQ(Stamp(1709647629, "UTC0"), u"(05/03/2024 14:07:09)");
    EXPECT_EQ(Stamp(1709647629, kCentralEurope), u"(05/03/2024 15:07:09)");
    EXPECT_EQ(Stamp(1719835200, kCentralEurope), u"(01/07/2024 14:00:00)");
}

TEST_F(CTimeFormat, OutsideTheShownRangeTheStampIsEmpty) {
    EXPECT_EQ(Stamp(-1, "UTC0"), u"");
    EXPECT_EQ(Stamp(0, "UTC0"), u"(01/01/1970 00:00:00)");
    EXPECT_EQ(Stamp(CTime::kLastShown, "UTC0"), u"(01/01/3001 07:59:59)");
    EXPECT_EQ(Stamp(CTime::kLastShown + 1, "UTC0"), u"");
    // The range is universal time: the first second shows in a zone west of Greenwich too.
    EXPECT_EQ(Stamp(0, "EST5"), u"(31/12/1969 19:00:00)");
}

}  // namespace
