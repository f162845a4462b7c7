/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. File names have to survive
 * the round trip byte for byte even when they are not valid UTF-8, so bad bytes travel as lone
 * surrogates. The conversion for text shown to people gives up that exactness and puts a
 * replacement character in their place.
 */
#include <gtest/gtest.h>

#include "support/wide_string.h"

namespace {

// Also used by the test of text for people, which converts from wide to utf8 only.
struct RoundTripCase {
    const char* name;
    std::string utf8;
    std::u16string wide;
};

TEST(WideString, ConvertsBothWays) {
    // The "e" after \x9F is a literal of its own because the hex escape would otherwise take it in
    // as a further digit. The astral case needs two UTF-16 units, 0xD83C and 0xDFB5.
    const RoundTripCase cases[] = {
        {"ascii", "Hard Disk/ORVANE", u"Hard Disk/ORVANE"},
        {"two-byte", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"astral", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {"empty", "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device::WideFromUtf8(c.utf8), c.wide);
        EXPECT_EQ(device::Utf8FromWide(c.wide), c.utf8);
    }
}

TEST(WideString, InvalidUtf8SurvivesTheRoundTrip) {
    const std::string names[] = {
        "latin1-\xE9t\xE9.mp3",     // 8-bit text
        "\xC0\xAF",                 // overlong slash
        "\xED\xA0\x80",             // encoded surrogate
        "cut-\xE2\x82",             // truncated sequence at the end
        "\xFF\xFE" "bom",           // bytes that never start UTF-8
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::u16string wide = device::WideFromUtf8(name);
        EXPECT_EQ(device::Utf8FromWide(wide), name);
    }
    // A byte that cannot be decoded becomes 0xDC00 plus its value: 0xE9 gives 0xDCE9.
    EXPECT_EQ(device::WideFromUtf8("a\xE9"), std::u16string(u"a\xDCE9"));
}

TEST(WideString, TextForAPersonIsAlwaysValidUtf8) {
    // EF BF BD is U+FFFD, the replacement character. A proper pair is converted as usual, while
    // each surrogate without its partner becomes one U+FFFD.
    const RoundTripCase cases[] = {
        {"pair", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {"escaped byte", "a\xEF\xBF\xBD", std::u16string(u"a\xDCE9")},
        {"lone high", "\xEF\xBF\xBDx", std::u16string(u"\xD83Cx")},
        {"lone low", "\xEF\xBF\xBD", std::u16string(u"\xDF00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device::Utf8TextFromWide(c.wide), c.utf8);
    }
}

}  // namespace
