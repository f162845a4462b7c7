// PlayAudioFile called directly: the ends that the command line cannot reach.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "melorin.h"
#include "melorin_audio_files.h"
#include "support/wide_string.h"
#include "temp_dir.h"
#include "win_com.h"
#include "win_event.h"
#include "win_kernel.h"

namespace {

class PlayAudioFileTest : public testing::Test {
  protected:
    void SetUp() override {
        // A sink that syncs to the clock plays in real time, so a 30-second tone cannot run out
        // before a stop takes effect.
        setenv("DEVICE_AUDIO_SINK", "fakesink sync=true", 1);
        orv_test::Tone tone;
        tone.seconds = 30;  // never reaches its end in these tests
        wav_ = device::WideFromUtf8(dir_ + "/long.wav");
        ASSERT_TRUE(orv_test::WriteToneWav(dir_ + "/long.wav", tone));
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
    orv_test::TempDir temp_;
    // Must stay declared after temp_, since members are initialised in declaration order and this
    // one reads its path.
    std::string dir_ = temp_.path().string();
    std::u16string wav_;
};

TEST_F(PlayAudioFileTest, RefusesANameLongerThanItsBuffer) {
    // MAX_PATH is 260, so these 260 characters plus the terminator need 261 units, one too many.
    std::u16string name(MAX_PATH, u'a');
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PlayAudioFile(name.c_str(), 0, false, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Internal Error: File name too long, at most 259 characters\r\n");
    // The longest name that fits goes on to the graph, which finds no such file.
    name.pop_back();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PlayAudioFile(name.c_str(), 0, false, 0, 0));
    // Two lines show that the failed balance does not end the call; it goes on to ask for the
    // duration before returning false.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Internal Error: Failed to set balance 0. Error '-2147467263'\r\n"
              "Internal Error: Failed to get media duration\r\n");
}

TEST_F(PlayAudioFileTest, AnInvalidStopEventEndsThePlaybackAtTheFirstWait) {
    testing::internal::CaptureStdout();
    // The stop handle is 0, so the wait fails instead of timing out; that counts as a quiet,
    // successful end.
    EXPECT_TRUE(PlayAudioFile(wav_.c_str(), 0, true, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(PlayAudioFileTest, APendingStopRequestIsSeenByTheFirstWait) {
    // Auto-reset and initially unsignalled: SetEvent stays latched until one wait takes it, which
    // the zero-timeout check below relies on. A manual-reset event would still be signalled there.
    HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(SetEvent(stop));
    EXPECT_TRUE(PlayAudioFile(wav_.c_str(), stop, true, -1000, 0));
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT) << "the wait consumed the request";
    CloseHandle(stop);
}

}  // namespace
