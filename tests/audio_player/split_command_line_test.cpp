// Cutting one command-line string into arguments.
#include <gtest/gtest.h>

#include "kernel/wide_string.h"
#include "wmain_entry.h"

namespace {

// A quote only switches whether white space cuts, so a"b c"d is the one argument ab cd, and the
// pair "" still makes an empty argument. A backslash stays in the text and does not shield the
// quote after it.
TEST(SplitCommandLine, CutsAtWhiteSpaceOutsideQuotesAndDropsEveryQuote) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"--audio a.mp3", {"--audio", "a.mp3"}},
        {"  --refid\t100  ", {"--refid", "100"}},
        {"--audio \"\\Hard Disk\\test music.mp3\" --volume 90",
         {"--audio", "\\Hard Disk\\test music.mp3", "--volume", "90"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"unterminated quote runs on", {"unterminated quote runs on"}},
        {"x \"\" y", {"x", "", "y"}},
        {"back\\\"slash is no escape\"", {"back\\slash is no escape"}},
        {"\xc3\xa4 \xe2\x82\xac", {"\xc3\xa4", "\xe2\x82\xac"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Each line goes to wide characters and back, so the last row also covers characters of
        // two and three UTF-8 bytes.
        for (const auto& argument : device::SplitCommandLine(device::WideFromUtf8(c.line))) {
            got.push_back(device::Utf8FromWide(argument));
        }
        EXPECT_EQ(got, c.arguments) << c.line;
    }
}

}  // namespace
