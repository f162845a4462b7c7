/*
 * Checks StartStopSL against a simulated runtime endpoint, by the lines it logs and by the
 * requests the endpoint records. A call first asks for the local address and, if it gets one,
 * writes the new state to port 851 at that address. Each step can fail on its own, and the error
 * line then names the step and its code. The return value is 1 for success and 0 for failure.
 */
#include "runtime_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "remote_fixture.h"

namespace {

using remote_test::ReadBytes;
using Messages = std::vector<std::u16string>;

class RuntimeClientTest : public remote_test::RemoteTest {};

TEST_F(RuntimeClientTest, AnAcceptedRequestGoesToTheLocalNetIdOnPort851) {
    StartRecordingSim({"--net-id", "1.2.3.4.200.255"});
    // Argument 2 is sent as state 5 and argument 3 as state 15, as the record below shows.
    EXPECT_EQ(StartStopSL(2), 1);
    EXPECT_EQ(StartStopSL(3), 1);
    EXPECT_EQ(LogMessages(),
              (Messages{u"Entering StartStopSL Function", u"Entering StartStopSL Function"}));
    // Nothing is reused: each request asks for the address anew.
    EXPECT_EQ(ReadBytes(Path("strell.record")),
              "address\nwrite net=1.2.3.4.200.255 port=851 state=5 device=0 length=0\n"
              "address\nwrite net=1.2.3.4.200.255 port=851 state=15 device=0 length=0\n");
}

TEST_F(RuntimeClientTest, FailuresAreLoggedWithTheLibrarysCode) {
    struct Case {
        const char* name;
        std::vector<std::string> simOptions;  // empty: no endpoint runs
        std::u16string error;
        std::string record;
        const char* timeoutMs;  // the library's own default where the time-out is not under test
    } cases[] = {
        {"address refused",
         {"--fail-address", "-7"},
         u"Error: RdxGetLocalAddress: Code -7",
         "address\n",
         nullptr},
        {"state change refused",
         {"--fail-write", "1793"},
         u"Error: RdxSyncWriteControlReq: Code 1793",
         "address\nwrite net=5.10.20.30.1.1 port=851 state=5 device=0 length=0\n",
         nullptr},
        {"endpoint not running", {}, u"Error: RdxGetLocalAddress: Code -1", "", nullptr},
        {"endpoint hanging", {"--hang"}, u"Error: RdxGetLocalAddress: Code -2", "address\n", "500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one device root, so the log and record of the case before must go first.
        std::filesystem::remove(LogPath());
        std::filesystem::remove(Path("strell.record"));
        if (c.timeoutMs != nullptr) setenv("DEVICE_RUNTIME_TIMEOUT_MS", c.timeoutMs, 1);
        if (!c.simOptions.empty()) StartRecordingSim(c.simOptions);
        EXPECT_EQ(StartStopSL(2), 0);
        // The short time-out must not carry over into a later case or test.
        unsetenv("DEVICE_RUNTIME_TIMEOUT_MS");
        EXPECT_EQ(LogMessages(), (Messages{u"Entering StartStopSL Function", c.error}));
        // A busy endpoint may record the request it never answers after the caller gave up.
        for (int waited = 0; ReadBytes(Path("strell.record")) != c.record && waited < 20000;
             waited += 10) {
            orv_test::PauseMs(10);
        }
        // Compared again because the loop also ends when its time runs out. A refused address
        // leaves "address" alone in the record: no write follows it.
        EXPECT_EQ(ReadBytes(Path("strell.record")), c.record);
        // Ends the endpoint here, so that the case without one really finds nobody listening.
        sim_.reset();
    }
}

}  // namespace
