// The trace's line: "<pid> <area> <text>\n", its text cut at 2047 bytes, one line per call.
#include "support/trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "file_bytes.h"
#include "temp_dir.h"

namespace {

// Compares the whole file after each call, so a line that is missing, doubled or split shows at
// the call that caused it.
TEST(Trace, WritesOneLinePerCallAndCutsALongText) {
    orv_test::TempDir dir;
    const std::string trace = dir / "trace";
    ASSERT_EQ(setenv("DEVICE_TRACE", trace.c_str(), 1), 0);
    const std::string pid = std::to_string(getpid());
    const std::string longText(3000, 'x');
    // Longer than any real area would need to be, to show that the limit counts the text alone:
    // all 300 letters must arrive.
    const std::string longArea(300, 'a');
    struct Case {
        const char* name;
        std::string area;
        std::string text;
        std::string line;  // without the pid and its space
    };
    // The long text has 3000 letters, of which 2047 are kept, and the line break still follows the
    // cut.
    const Case cases[] = {
        {"short", "kernel", "thread 7 started", "kernel thread 7 started\n"},
        {"empty text", "user", "", "user \n"},
        {"text cut at 2047 bytes", "files", longText, "files " + longText.substr(0, 2047) + "\n"},
        {"a long area keeps all of it", longArea, "t", longArea + " t\n"},
    };
    // Grows by one line per case, as the trace is appended to and not rewritten.
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device::Trace(c.area.c_str(), "%s", c.text.c_str());
        expected += pid + " " + c.line;
        EXPECT_EQ(orv_test::ReadBytes(trace), expected);
    }
    // The variable is cleared while the process runs, and the next call must already leave the
    // file as it was.
    ASSERT_EQ(unsetenv("DEVICE_TRACE"), 0);
    device::Trace("kernel", "not traced");
    EXPECT_EQ(orv_test::ReadBytes(trace), expected);
}

}  // namespace
