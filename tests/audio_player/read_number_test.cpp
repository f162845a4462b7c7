// Numbers of the command line, and the stop event name made from the reference id.
#include <gtest/gtest.h>

#include "melorin.h"
#include "support/wide_string.h"

namespace {

// Digits are read up to the first other character, so " +7x" gives 7 and "0x10" gives 0 from its
// leading zero. A sign not directly followed by a digit gives 0, as in "- 5". The long row of
// nines must stay at the range end however many digits follow, while leading zeros must not count
// as overflow.
TEST(ReadNumber, TakesTheLeadingSignedDecimalAndSticksAtTheRangeEnds) {
    struct Case {
        const char* text;
        INT value;
    } cases[] = {
        {"90", 90},
        {"-5", -5},
        {" +7x", 7},
        {"\t\n 12", 12},
        {"abc", 0},
        {"", 0},
        {"--endless", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
        {"00000000000000000042", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadNumber(device::WideFromUtf8(c.text).c_str()), c.value) << c.text;
    }
}

TEST(StopEventName, IsThePrefixAndThePlainSignedDecimal) {
    struct Case {
        INT id;
        const char* name;
    } cases[] = {{1000, "MelorinStop1000"},
                 {100, "MelorinStop100"},
                 {0, "MelorinStop0"},
                 {-5, "MelorinStop-5"},
                 {-2147483647 - 1, "MelorinStop-2147483648"}};
    for (const Case& c : cases) {
        // The longest name belongs to the lowest INT: 11 characters of prefix, 11 of number and
        // the terminator, so 23 in all must fit.
        WCHAR name[kStopEventNameLength];
        FormatStopEventName(name, c.id);
        EXPECT_EQ(device::Utf8FromWide(name), c.name);
    }
}

}  // namespace
