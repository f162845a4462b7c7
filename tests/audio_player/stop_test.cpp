// Stop requests between real Melorin processes, and the signals a user sends to a player.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "fifo_writer.h"
#include "melorin_audio_files.h"
#include "melorin_sandbox.h"
#include "win_kernel.h"

namespace {

using orv_test::ChildProcess;

class StopRequest : public testing::Test {
  protected:
    void SetUp() override {
        orv_test::Tone tone;
        tone.seconds = 0.5;
        wav_ = sandbox_.Path("tone.wav");
        ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone));
        sandbox_.SetSink("fakesink sync=true");
    }
    ChildProcess StartPlayer(const std::string& refid, bool endless) {
        std::vector<std::string> args{"--audio", wav_, "--refid", refid};
        if (endless) args.push_back("--endless");
        return sandbox_.Start(args);
    }
    // Waits until the player holds its event and runs its graph.
    bool Playing(const ChildProcess& player) {
        return sandbox_.WaitForTrace(player.pid(), "media run");
    }
    // True when the process has ended (and reaps it) within the time.
    static bool EndsWithin(ChildProcess& player, int timeoutMs, int* status) {
        orv_test::ExitResult result = player.Finish(timeoutMs);
        *status = result.status;
        return result.status != -1;
    }

    orv_test::MelorinSandbox sandbox_;
    std::string wav_;
};

TEST_F(StopRequest, WithNoPlayerIsGoneAndALaterPlayerPlaysOn) {
    orv_test::ExitResult stopper = sandbox_.Run({"--refid", "21"});
    EXPECT_EQ(stopper.status, 0);
    EXPECT_EQ(stopper.output, "");
    ChildProcess player = StartPlayer("21", false);
    orv_test::ExitResult result = player.Finish(30000);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(sandbox_.Trace().find("end of stream"), std::string::npos)
        << "it played to its end instead of seeing the old request";
}

TEST_F(StopRequest, EachRequestEndsOneOfTwoPlayersWithTheSameId) {
    ChildProcess first = StartPlayer("22", true);
    ChildProcess second = StartPlayer("22", true);
    ASSERT_TRUE(Playing(first));
    ASSERT_TRUE(Playing(second));
    ASSERT_EQ(sandbox_.Run({"--refid", "22"}).status, 0);
    // Exactly one of them ends.
    for (int polls = 0; polls < 300; ++polls) {
        if (kill(first.pid(), 0) != 0 || kill(second.pid(), 0) != 0) break;
        if (sandbox_.CountInTrace(first.pid(), "media stop") +
                sandbox_.CountInTrace(second.pid(), "media stop") >
            0) {
            break;
        }
        Sleep(50);
    }
    bool firstStopped = sandbox_.CountInTrace(first.pid(), "media stop") > 0;
    ChildProcess& ended = firstStopped ? first : second;
    ChildProcess& playing = firstStopped ? second : first;
    int status = -1;
    ASSERT_TRUE(EndsWithin(ended, 30000, &status));
    EXPECT_EQ(status, 0);
    Sleep(600);  // more than two passes of the other player
    EXPECT_EQ(sandbox_.CountInTrace(playing.pid(), "media stop"), 0) << "the other plays on";
    ASSERT_EQ(sandbox_.Run({"--refid", "22"}).status, 0);
    ASSERT_TRUE(EndsWithin(playing, 30000, &status));
    EXPECT_EQ(status, 0);
}

TEST_F(StopRequest, AKilledPlayerLeavesNothingThatAffectsTheNext) {
    {
        ChildProcess killed = StartPlayer("23", true);
        ASSERT_TRUE(Playing(killed));
        kill(killed.pid(), SIGKILL);
        killed.Finish(30000);
    }
    ASSERT_EQ(sandbox_.Run({"--refid", "23"}).status, 0);  // a request nobody takes
    ChildProcess next = StartPlayer("23", false);
    orv_test::ExitResult result = next.Finish(30000);
    EXPECT_EQ(result.status, 0);
    EXPECT_GE(result.seconds, 0.5) << "it played to its end";
    ChildProcess endless = StartPlayer("23", true);
    ASSERT_TRUE(Playing(endless));
    ASSERT_EQ(sandbox_.Run({"--refid", "23"}).status, 0);
    int status = -1;
    EXPECT_TRUE(EndsWithin(endless, 30000, &status)) << "and the id still works";
    EXPECT_EQ(status, 0);
}

// The stopper only signals an event: the media layer and GStreamer are loaded by the first graph
// a player makes, never at the start of the program.
TEST_F(StopRequest, TheStopperLoadsNoMediaLayer) {
    std::vector<std::string> environment = sandbox_.Environment();
    environment.push_back("LD_TRACE_LOADED_OBJECTS=1");  // the loader lists what it would load
    orv_test::ExitResult loaded = orv_test::RunToEnd(
        orv_test::MelorinSandbox::Command({"--refid", "25"}), environment, 30000);
    EXPECT_NE(loaded.output.find("libc.so"), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("libgst"), std::string::npos) << loaded.output;
    EXPECT_EQ(loaded.output.find("device_media"), std::string::npos) << loaded.output;

    ChildProcess player = StartPlayer("25", false);
    ASSERT_TRUE(Playing(player));
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "com module libdevice_media.so loaded"), 1);
    EXPECT_EQ(player.Finish(30000).status, 0);
}

// Without its media module beside it (in ../lib), a player says that it cannot make its graph.
TEST_F(StopRequest, APlayerWithoutItsMediaModuleReportsTheGraphUnavailable) {
    std::filesystem::create_directories(sandbox_.Path("bin"));
    std::filesystem::copy_file(ORV_BINARY_DIR "/bin/Melorin", sandbox_.Path("bin/Melorin"));
    orv_test::ExitResult result = orv_test::RunToEnd(
        {sandbox_.Path("bin/Melorin"), "--audio", wav_}, sandbox_.Environment(), 30000);
    EXPECT_EQ(result.output,
              "Internal Error: Failed to call CoCreateInstance(). Error '-2147024770'\r\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(sandbox_.Trace().find("com module libdevice_media.so not loaded"), std::string::npos);
}

// Fifty players of one reference id, some of them killed on the way, and fifty stop requests
// one after the other: every player ends, those not killed by one request each, and when the
// last has gone nothing but the directory's lock is left in the event place.
TEST_F(StopRequest, FiftyPlayersFiftyStopsAndKilledPlayersAmongThem) {
    constexpr int kPlayers = 50;
    std::vector<std::unique_ptr<ChildProcess>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<ChildProcess>(
            sandbox_.Command({"--audio", wav_, "--refid", "26", "--endless"}),
            sandbox_.Environment()));
    }
    for (auto& player : players) ASSERT_TRUE(Playing(*player));
    std::vector<bool> killed(kPlayers, false);
    for (int i = 0; i < kPlayers; i += 5) {  // ten before any request
        kill(players[i]->pid(), SIGKILL);
        killed[i] = true;
        EXPECT_EQ(players[i]->Finish(30000).status, -1) << "killed";
    }
    for (int stop = 0; stop < kPlayers; ++stop) {
        ASSERT_EQ(sandbox_.Run({"--refid", "26"}).status, 0);
        if (stop != 20) continue;
        // Five more on the way, among those still playing (one may be ending by a request).
        for (int i = 0, more = 0; i < kPlayers && more < 5; ++i) {
            if (killed[i] || sandbox_.CountInTrace(players[i]->pid(), "media stop") > 0) continue;
            kill(players[i]->pid(), SIGKILL);
            killed[i] = true;
            ++more;
        }
    }
    for (int i = 0; i < kPlayers; ++i) {
        orv_test::ExitResult result = players[i]->Finish(30000);
        if (killed[i]) {
            EXPECT_TRUE(result.status == -1 || result.status == 0) << i << ": " << result.status;
        } else {
            EXPECT_EQ(result.status, 0) << "player " << i << " ended by a request";
            EXPECT_EQ(result.output, "");
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Path("orvlm-events"))) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{".lock"});
}

class StopSignal : public StopRequest, public testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsThePlaybackTheOrderlyWay) {
    ChildProcess player = StartPlayer("24", true);
    ASSERT_TRUE(Playing(player));
    kill(player.pid(), GetParam());
    orv_test::ExitResult result = player.Finish(30000);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "media stop"), 1);
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "com uninitialised"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM),
                         [](const auto& row) { return row.param == SIGINT ? "Int" : "Term"; });

// A player that has not started playing yet (its file a FIFO, waiting for a writer, or one
// whose writer has come but sends nothing or only a part of the header) ends on a stop request
// or a stop signal the way a playing one does: quietly and with status 0.
enum class Ender { Request, Term, Int };
enum class Source { NoWriter, SilentWriter, StalledWriter };

class StopBeforePlaying : public StopRequest,
                          public testing::WithParamInterface<std::tuple<Source, Ender>> {};

TEST_P(StopBeforePlaying, EndsThePlayerQuietly) {
    auto [source, ender] = GetParam();
    std::string fifo = sandbox_.Path("stream.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess player = sandbox_.Start({"--audio", fifo, "--refid", "25"});
    ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "waiting for a writer"));
    orv_test::FifoWriter writer;
    if (source != Source::NoWriter) {
        ASSERT_TRUE(writer.Connect(fifo));
        if (source == Source::StalledWriter) {
            ASSERT_TRUE(writer.Write(std::string("RIFF\x24\x00\x01\x00WAVEfmt ", 16)));
        }
        Sleep(300);  // into the preroll, which waits for the rest
    }
    if (ender == Ender::Request) {
        ASSERT_EQ(sandbox_.Run({"--refid", "25"}).status, 0);
    } else {
        kill(player.pid(), ender == Ender::Term ? SIGTERM : SIGINT);
    }
    orv_test::ExitResult result = player.Finish(10000);
    EXPECT_EQ(result.status, 0) << "ended by itself, as a stopped playback does";
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "given up"), 1) << sandbox_.Trace();
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "media run"), 0) << "it never started";
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "com uninitialised"), 1);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Source, Ender>>& info) {
    static const char* const kSources[] = {"NoWriter", "SilentWriter", "StalledWriter"};
    static const char* const kEnders[] = {"Request", "Term", "Int"};
    return std::string(kSources[static_cast<int>(std::get<0>(info.param))]) +
           kEnders[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Melorin, StopBeforePlaying,
                         testing::Combine(testing::Values(Source::NoWriter, Source::SilentWriter,
                                                          Source::StalledWriter),
                                          testing::Values(Ender::Request, Ender::Term, Ender::Int)),
                         CaseName);

}  // namespace
