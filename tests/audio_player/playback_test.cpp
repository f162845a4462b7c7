// What the real Melorin plays, measured on the WAV file its audio sink captures, and when it
// ends. The test files are a stereo tone with a different tone on each channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "fifo_writer.h"
#include "melorin_audio_files.h"
#include "melorin_sandbox.h"

namespace {

using orv_test::ChannelRms;
using orv_test::Decibels;

const std::string kNotAudio =
    "Internal Error: Failed to set balance 0. Error '-2147467263'\r\n"
    "Internal Error: Failed to get media duration\r\n";

class Playback : public testing::Test {
  protected:
    void SetUp() override {
        tone_.seconds = 1.0;
        wav_ = sandbox_.Path("tone.wav");
        ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone_));
        reference_ = orv_test::ReadWav(wav_);
        ASSERT_EQ(reference_.channels, 2);
    }
    // Plays with the capture as the sink; what it captured.
    orv_test::Capture Play(std::vector<std::string> args, const std::string& file) {
        std::string capture = sandbox_.Path("capture.wav");
        std::filesystem::remove(capture);
        sandbox_.CaptureTo(capture);
        args.insert(args.begin(), {"--audio", file});
        orv_test::ExitResult result = sandbox_.Run(args);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.status, 0);
        return orv_test::ReadWav(capture);
    }
    // Level of a captured channel against the same channel of the file, in dB.
    double RelativeDb(const orv_test::Capture& capture, int channel) {
        return Decibels(ChannelRms(capture, channel) / ChannelRms(reference_, channel));
    }
    // Two half-second parts, at 44100 and at 22050 Hz, encoded each on its own and joined into
    // one file, as two files joined make one; how long they last as the decoder gives them,
    // padding and all. Empty when a part cannot be made.
    std::string Joined(const std::string& extension, const std::string& encoder, double* seconds) {
        std::string joined;
        *seconds = 0;
        for (int rate : {44100, 22050}) {
            orv_test::Tone part = tone_;
            part.seconds = 0.5;
            part.rate = rate;
            std::string encoded = sandbox_.Path("part." + extension);
            std::string decoded = sandbox_.Path("decoded.wav");
            if (!orv_test::WriteToneWav(wav_, part) ||
                !orv_test::EncodeWav(wav_, encoder, encoded) ||
                !orv_test::DecodeToWav(encoded, decoded)) {
                return "";
            }
            std::ifstream file(encoded, std::ios::binary);
            joined.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            orv_test::Capture decodedPart = orv_test::ReadWav(decoded);
            EXPECT_EQ(decodedPart.rate, rate);
            *seconds += static_cast<double>(decodedPart.Frames()) / rate;
        }
        const std::string file = sandbox_.Path("joined." + extension);
        std::ofstream(file, std::ios::binary) << joined;
        return file;
    }
    static bool Silent(const orv_test::Capture& capture, int channel) {
        for (std::size_t frame = 0; frame < capture.Frames(); ++frame) {
            if (capture.samples[frame * 2 + channel] != 0.0f) return false;
        }
        return true;
    }

    orv_test::MelorinSandbox sandbox_;
    orv_test::Tone tone_;
    std::string wav_;
    orv_test::Capture reference_;
};

TEST_F(Playback, VolumeAndBalanceAreExactPerChannel) {
    constexpr double kSilent = -1000;
    struct Case {
        std::vector<std::string> args;
        double leftDb, rightDb;
    } cases[] = {
        {{}, 0, 0},
        {{"--volume", "90"}, -10, -10},
        {{"--volume", "50"}, -50, -50},
        {{"--volume", "0"}, kSilent, kSilent},
        {{"--volume", "abc"}, kSilent, kSilent},
        {{"--balance", "50"}, -50, 0},
        {{"--balance", "-20"}, 0, -20},
        {{"--balance", "100"}, kSilent, 0},
        {{"--balance", "-100"}, 0, kSilent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        orv_test::Capture capture = Play(c.args, wav_);
        ASSERT_EQ(capture.channels, 2);
        EXPECT_EQ(capture.Frames(), reference_.Frames()) << "the whole file, nothing more";
        for (auto [channel, expected] : {std::pair{0, c.leftDb}, std::pair{1, c.rightDb}}) {
            if (expected == kSilent) {
                EXPECT_TRUE(Silent(capture, channel)) << "channel " << channel;
            } else {
                EXPECT_NEAR(RelativeDb(capture, channel), expected, 0.1) << "channel " << channel;
            }
        }
    }
}

TEST_F(Playback, PlaysTheCommonFormats) {
    struct Format {
        const char* extension;
        const char* encoder;
    } formats[] = {{"mp3", "lamemp3enc"}, {"ogg", "vorbisenc ! oggmux"}, {"flac", "flacenc"}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        std::string file = sandbox_.Path(std::string("tone.") + format.extension);
        ASSERT_TRUE(orv_test::EncodeWav(wav_, format.encoder, file));
        orv_test::Capture capture = Play({"--volume", "90"}, file);
        ASSERT_EQ(capture.channels, 2);
        EXPECT_NEAR(static_cast<double>(capture.Frames()), static_cast<double>(reference_.Frames()),
                    0.1 * tone_.rate);
        // Skip the encoders' fade-in and padding; lossy codecs keep a pure tone within 0.5 dB.
        EXPECT_NEAR(Decibels(ChannelRms(capture, 0, 4096) / ChannelRms(reference_, 0, 4096)), -10,
                    0.5);
        EXPECT_NEAR(Decibels(ChannelRms(capture, 1, 4096) / ChannelRms(reference_, 1, 4096)), -10,
                    0.5);
    }
}

// At full level and centre balance the sink gets the decoder's samples themselves, in the
// decoder's own format: nothing converts them on the way.
TEST_F(Playback, AtFullLevelTheDecodedSamplesPassUntouched) {
    struct Format {
        const char* extension;
        const char* encoder;
    } formats[] = {{"wav", ""}, {"flac", "flacenc"}, {"mp3", "lamemp3enc"}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        std::string file = wav_;
        if (*format.encoder != '\0') {
            file = sandbox_.Path(std::string("tone.") + format.extension);
            ASSERT_TRUE(orv_test::EncodeWav(wav_, format.encoder, file));
        }
        std::string decoded = sandbox_.Path("decoded.wav");
        ASSERT_TRUE(orv_test::DecodeToWav(file, decoded));
        orv_test::Capture expected = orv_test::ReadWav(decoded);
        ASSERT_EQ(expected.bits, 16);
        orv_test::Capture capture = Play({}, file);
        EXPECT_EQ(capture.bits, expected.bits) << "no float step on the way";
        EXPECT_EQ(capture.rate, expected.rate);
        EXPECT_TRUE(capture.samples == expected.samples) << "bit for bit";
    }
}

// A level is applied in the decoder's own format, exact to 0.01 dB on each channel: 16-bit
// samples stay 16-bit, with no float step between the level and the sink.
TEST_F(Playback, ALevelKeepsTheDecodersSampleFormat) {
    for (const std::vector<std::string>& levels : {std::vector<std::string>{"--volume", "90"},
                                                   std::vector<std::string>{"--balance", "37"}}) {
        SCOPED_TRACE(testing::PrintToString(levels));
        orv_test::Capture capture = Play(levels, wav_);
        EXPECT_EQ(capture.bits, 16);
        EXPECT_NEAR(RelativeDb(capture, 0), levels[0] == "--volume" ? -10 : -37, 0.01);
        EXPECT_NEAR(RelativeDb(capture, 1), levels[0] == "--volume" ? -10 : 0, 0.01);
    }
}

// A mono file with a balance plays on the two front speakers, the balance shifting it between
// them; with a volume alone it stays mono.
TEST_F(Playback, BalanceOnMonoActsOnTheTwoFrontSpeakers) {
    const std::string mono = sandbox_.Path("mono.wav");
    ASSERT_TRUE(orv_test::LaunchPipeline(
        "audiotestsrc wave=sine freq=440 volume=0.5 num-buffers=20 ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=1 ! wavenc ! filesink location=" +
        mono));
    orv_test::Capture original = orv_test::ReadWav(mono);
    ASSERT_EQ(original.channels, 1);
    constexpr double kSilent = -1000;
    struct Case {
        std::vector<std::string> args;
        int channels;
        double leftDb, rightDb;
    } cases[] = {
        {{"--balance", "100"}, 2, kSilent, 0},
        {{"--balance", "-30"}, 2, 0, -30},
        {{"--volume", "80"}, 1, -20, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        orv_test::Capture capture = Play(c.args, mono);
        ASSERT_EQ(capture.channels, c.channels);
        EXPECT_EQ(capture.Frames(), original.Frames());
        for (auto [channel, expected] : {std::pair{0, c.leftDb}, std::pair{1, c.rightDb}}) {
            if (channel >= c.channels) break;
            double rms = ChannelRms(capture, channel);
            if (expected == kSilent) {
                EXPECT_EQ(rms, 0.0) << "channel " << channel;
            } else {
                EXPECT_NEAR(Decibels(rms / ChannelRms(original, 0)), expected, 0.01)
                    << "channel " << channel;
            }
        }
    }
}

// On a 5.1 file the balance lowers the front and the rear of its side; the centre and the
// low-frequency channel keep their level.
TEST_F(Playback, BalanceOnSurroundLowersEveryChannelOfItsSide) {
    const std::string surround = sandbox_.Path("surround.wav");
    const std::string caps =
        "audio/x-raw,format=S16LE,rate=44100,channels=6,"
        "channel-mask=(bitmask)0x3f";
    ASSERT_TRUE(orv_test::LaunchPipeline("audiotestsrc wave=sine volume=0.5 num-buffers=20 ! '" +
                                         caps + "' ! wavenc ! filesink location=" + surround));
    const std::string raw = sandbox_.Path("surround.raw");
    sandbox_.SetSink("capsfilter caps=" + caps + " ! filesink location=" + raw);
    orv_test::ExitResult result = sandbox_.Run({"--audio", surround, "--balance", "-40"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    std::ifstream file(raw, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    orv_test::Capture played;
    played.channels = 6;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        played.samples.push_back(
            static_cast<float>(static_cast<std::int16_t>(orv_test::GetLe(bytes, at, 2))));
    }
    ASSERT_GT(played.Frames(), 0u);
    const double full = ChannelRms(played, 0);         // front left: the side the balance keeps
    const double expected[] = {0, -40, 0, 0, 0, -40};  // FL FR FC LFE RL RR
    for (int channel = 0; channel < 6; ++channel) {
        EXPECT_NEAR(Decibels(ChannelRms(played, channel) / full), expected[channel], 0.01)
            << "channel " << channel;
    }
}

// A sink that does not take the decoder's form gets the stream converted, at full level and
// with a level alike, and the levels stay exact.
TEST_F(Playback, ASinkThatTakesAnotherFormGetsTheStreamConverted) {
    const std::string capture = sandbox_.Path("capture.wav");
    for (auto [levels, expectedDb] :
         {std::pair{std::vector<std::string>{}, 0.0},
          std::pair{std::vector<std::string>{"--volume", "90"}, -10.0}}) {
        SCOPED_TRACE(testing::PrintToString(levels));
        std::filesystem::remove(capture);
        sandbox_.SetSink(
            "capsfilter caps=audio/x-raw,format=F32LE,rate=48000 ! wavenc ! "
            "filesink location=" +
            capture);
        std::vector<std::string> args{"--audio", wav_};
        args.insert(args.end(), levels.begin(), levels.end());
        orv_test::ExitResult result = sandbox_.Run(args);
        EXPECT_EQ(result.output, "");
        ASSERT_EQ(result.status, 0);
        orv_test::Capture converted = orv_test::ReadWav(capture);
        EXPECT_EQ(converted.bits, 32);
        EXPECT_EQ(converted.rate, 48000);
        EXPECT_NEAR(static_cast<double>(converted.Frames()), 48000 * tone_.seconds, 480);
        EXPECT_NEAR(RelativeDb(converted, 0), expectedDb, 0.1);
        EXPECT_NEAR(RelativeDb(converted, 1), expectedDb, 0.1);
    }
}

// The sink's first element takes the decoder's form where an element behind it does not (a
// capsfilter answers for its own caps only): the stream is converted all the same.
TEST_F(Playback, ASinkThatRefusesTheFormBehindItsFirstElementGetsTheStreamConverted) {
    const std::string capture = sandbox_.Path("capture.wav");
    sandbox_.SetSink(
        "capsfilter caps=audio/x-raw,rate=44100 ! "
        "capsfilter caps=audio/x-raw,format=F32LE ! wavenc ! filesink location=" +
        capture);
    orv_test::ExitResult result = sandbox_.Run({"--audio", wav_});
    EXPECT_EQ(result.output, "");
    ASSERT_EQ(result.status, 0);
    orv_test::Capture converted = orv_test::ReadWav(capture);
    EXPECT_EQ(converted.bits, 32);
    EXPECT_EQ(converted.Frames(), reference_.Frames());
    EXPECT_NEAR(RelativeDb(converted, 0), 0, 0.1);
}

// A stream that changes its form on the way, as two files joined make one, to a form that the
// sink does not take: the rest is converted, not dropped. An MP3 changes on the stream it has;
// a chained Ogg brings a stream of its own for its second part.
TEST_F(Playback, AStreamThatChangesToAFormTheSinkRefusesPlaysToItsEnd) {
    struct Format {
        const char* extension;
        const char* encoder;
    } formats[] = {{"mp3", "lamemp3enc"}, {"ogg", "vorbisenc ! oggmux"}};
    const std::string capture = sandbox_.Path("capture.wav");
    sandbox_.SetSink("capsfilter caps=audio/x-raw,rate=44100 ! wavenc ! filesink location=" +
                     capture);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        double seconds = 0;
        const std::string file = Joined(format.extension, format.encoder, &seconds);
        ASSERT_FALSE(file.empty());
        std::filesystem::remove(capture);
        orv_test::ExitResult result = sandbox_.Run({"--audio", file});
        EXPECT_EQ(result.output, "");
        ASSERT_EQ(result.status, 0);
        orv_test::Capture played = orv_test::ReadWav(capture);
        EXPECT_EQ(played.rate, 44100);
        EXPECT_NEAR(static_cast<double>(played.Frames()), 44100 * seconds, 0.01 * 44100)
            << "both parts";
    }
}

// The file is found to play, and its length learnt, in the preroll that plays it: the sink is
// opened once, and not closed and opened again before the first sample, with or without a level.
TEST_F(Playback, TheSinkIsOpenedOncePerPlayback) {
    const std::string log = sandbox_.Path("gstreamer.log");
    sandbox_.SetSink("filesink location=" + sandbox_.Path("samples.raw"));
    for (const std::vector<std::string>& levels :
         {std::vector<std::string>{}, std::vector<std::string>{"--volume", "90"}}) {
        SCOPED_TRACE(testing::PrintToString(levels));
        std::filesystem::remove(log);
        std::vector<std::string> args{"--audio", wav_};
        args.insert(args.end(), levels.begin(), levels.end());
        std::vector<std::string> environment = sandbox_.Environment();
        environment.insert(environment.end(), {"GST_DEBUG=filesink:5", "GST_DEBUG_FILE=" + log});
        orv_test::ExitResult result =
            orv_test::RunToEnd(orv_test::MelorinSandbox::Command(args), environment, 60000);
        ASSERT_EQ(result.status, 0);
        std::ifstream file(log);
        int opens = 0;
        for (std::string line; std::getline(file, line);) {
            if (line.find("opened file") != std::string::npos) ++opens;
        }
        EXPECT_EQ(opens, 1);
    }
}

TEST_F(Playback, AFileNameThatIsNotUtf8ReachesTheFileSystem) {
    std::string odd = sandbox_.Path("t\xff\xfe ne.wav");
    std::filesystem::copy_file(wav_, odd);
    EXPECT_EQ(Play({}, odd).Frames(), reference_.Frames());
}

TEST_F(Playback, ADevicePathPlaysFromUnderTheDeviceRoot) {
    std::filesystem::create_directories(sandbox_.Path("root/Hard Disk"));
    std::filesystem::copy_file(wav_, sandbox_.Path("root/Hard Disk/test music.wav"));
    EXPECT_EQ(Play({}, "\\Hard Disk\\test music.wav").Frames(), reference_.Frames());
}

TEST_F(Playback, WhatIsNotAudioGivesAnInternalErrorAndNoCrash) {
    std::ofstream(sandbox_.Path("notes.txt")) << "Dear diary, today I played a text file.\n";
    std::string mp3 = sandbox_.Path("tone.mp3");
    ASSERT_TRUE(orv_test::EncodeWav(wav_, "lamemp3enc", mp3));
    // Cut inside the first frame: no complete frame is left.
    std::filesystem::resize_file(mp3, 300);
    for (const std::string& file : {sandbox_.Path("notes.txt"), mp3}) {
        orv_test::ExitResult result = sandbox_.Run({"--audio", file});
        EXPECT_EQ(result.output, kNotAudio) << file;
        EXPECT_EQ(result.status, 1) << "a playback that never started is no success";
    }
}

// A FIFO plays as the file would, also a stream whose headers do not tell its length.
TEST_F(Playback, AFifoThatAWriterFeedsPlaysWhole) {
    struct Format {
        const char* extension;
        const char* encoder;  // none: the WAV itself
    } formats[] = {{"wav", nullptr},
                   {"mp3", "lamemp3enc"},
                   {"ogg", "vorbisenc ! oggmux"},
                   {"flac", "flacenc"}};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        std::string file = wav_;
        if (format.encoder != nullptr) {
            file = sandbox_.Path(std::string("tone.") + format.extension);
            ASSERT_TRUE(orv_test::EncodeWav(wav_, format.encoder, file));
        }
        std::string fifo = sandbox_.Path(std::string("stream.") + format.extension);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::ifstream source(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
        std::thread writer([&] {
            orv_test::FifoWriter end;
            if (end.Connect(fifo)) end.Write(bytes);
        });
        orv_test::Capture capture = Play({"--volume", "90"}, fifo);
        writer.join();
        ASSERT_EQ(capture.channels, 2);
        EXPECT_NEAR(static_cast<double>(capture.Frames()), static_cast<double>(reference_.Frames()),
                    format.encoder == nullptr ? 0 : 0.1 * tone_.rate);
    }
}

// Too little address space for GStreamer's streaming threads: a failed playback, not a hang.
TEST_F(Playback, TooLittleMemoryEndsWithAnInternalError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    std::vector<std::string> argv{
        "/bin/sh", "-c", "ulimit -v 20000 && exec \"$0\" \"$@\"", ORV_BINARY_DIR "/bin/Melorin",
        "--audio", wav_};
    orv_test::ExitResult result = orv_test::RunToEnd(argv, sandbox_.Environment(), 20000);
    EXPECT_EQ(result.output.rfind("Internal Error: ", 0), 0u) << result.output;
    EXPECT_EQ(result.status, 1);
}

TEST_F(Playback, EndsSoonAfterTheEndOfTheMedia) {
    sandbox_.SetSink("fakesink sync=true");
    orv_test::ChildProcess player = sandbox_.Start({"--audio", wav_});
    ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "end of stream"));
    auto ended = std::chrono::steady_clock::now();
    orv_test::ExitResult result = player.Finish(30000);
    double afterEnd =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_GE(result.seconds, tone_.seconds) << "played in real time";
    // One 200 ms pass at most, with a wide margin for a loaded machine.
    EXPECT_LT(afterEnd, 1.5);
}

// A sink that refuses the stream once the playback has begun fails the playback as a file
// that does not play would: the failure's line, status 1, and no new round with --endless.
// It fails at its first buffer, before any sound, or part of the way in; or it takes the
// form it is asked about and then sends on one that the element behind it refuses (not
// negotiated, which the thread that feeds the sink reports).
TEST_F(Playback, ASinkThatRefusesTheStreamWhilePlayingFailsThePlayback) {
    const std::string failed = "Internal Error: Failed to start playing. Abort playing. Error '";
    for (const char* sink :
         {"identity error-after=1", "identity error-after=2",
          "capssetter caps=audio/x-raw,rate=8000 ! capsfilter caps=audio/x-raw,rate=44100"}) {
        for (const std::vector<std::string>& more :
             {std::vector<std::string>{}, std::vector<std::string>{"--endless"}}) {
            SCOPED_TRACE(sink + testing::PrintToString(more));
            sandbox_.SetSink(std::string(sink) + " ! fakesink sync=true");
            std::vector<std::string> args{"--audio", wav_};
            args.insert(args.end(), more.begin(), more.end());
            orv_test::ExitResult result = sandbox_.Run(args);
            EXPECT_EQ(result.output.rfind(failed, 0), 0u) << result.output;
            EXPECT_EQ(result.output.find("\r\n"), result.output.size() - 2) << "one line";
            EXPECT_EQ(result.status, 1);
        }
    }
}

// Every end starts the file again, also where a seek back to the start fails: a chained Ogg,
// whose demuxer fails on its way back to the first part, is read anew.
TEST_F(Playback, EndlessPlaysAgainUntilAStopRequest) {
    tone_.seconds = 0.3;
    ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone_));
    double seconds = 0;
    const std::string chained = Joined("ogg", "vorbisenc ! oggmux", &seconds);
    ASSERT_FALSE(chained.empty());
    ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone_));
    sandbox_.SetSink("fakesink sync=true");
    for (const std::string& file : {wav_, chained}) {
        SCOPED_TRACE(file);
        orv_test::ChildProcess player =
            sandbox_.Start({"--audio", file, "--endless", "--refid", "31"});
        ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "end of stream", 3));
        EXPECT_GE(sandbox_.CountInTrace(player.pid(), "seek to 0"), 2);
        orv_test::ExitResult stopper = sandbox_.Run({"--refid", "31"});
        EXPECT_EQ(stopper.status, 0);
        EXPECT_EQ(stopper.output, "");
        orv_test::ExitResult result = player.Finish(30000);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "media stop"), 1) << "the graph was stopped";
    }
}

// GStreamer's own warnings (the chained Ogg's demuxer warns at each new round) are the layer's
// diagnostics: they reach the trace, and the terminal hears nothing but the program.
TEST_F(Playback, GStreamersOwnWarningsGoToTheTraceNotToTheTerminal) {
    tone_.seconds = 0.3;
    ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone_));
    double seconds = 0;
    const std::string chained = Joined("ogg", "vorbisenc ! oggmux", &seconds);
    ASSERT_FALSE(chained.empty());
    sandbox_.SetSink("fakesink sync=true");
    const orv_test::OutputFiles files{sandbox_.Path("out.txt"), sandbox_.Path("err.txt")};
    orv_test::ChildProcess player(
        orv_test::MelorinSandbox::Command({"--audio", chained, "--endless", "--refid", "32"}),
        sandbox_.Environment(), files);
    ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "GStreamer warning", 3));
    EXPECT_EQ(sandbox_.Run({"--refid", "32"}).status, 0);
    EXPECT_EQ(player.Finish(30000).status, 0);
    std::ifstream err(files.err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()),
              "");
}

// With no sound card, sound server or ALSA configuration, the default sink plays silently from
// the start: the sound libraries that autoaudiosink would try first print their failures on the
// terminal ("ALSA lib ..."), where only the program speaks.
TEST_F(Playback, WithNoSoundOutputTheDefaultSinkPlaysSilentlyAndQuietly) {
    namespace fs = std::filesystem;
    std::error_code none;
    bool card = false;
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/snd", none)) {
        const std::string name = entry.path().filename().string();
        card = card || (name.starts_with("pcmC") && name.ends_with("p"));
    }
    const std::string uid = std::to_string(getuid());
    for (const fs::directory_entry& entry : fs::directory_iterator("/dev/shm", none)) {
        const std::string name = entry.path().filename().string();
        card = card || name.starts_with("jack-" + uid) ||
               (name.starts_with("jack_") && name.find("_" + uid + "_") != std::string::npos);
    }
    for (const char* output : {"/dev/dsp", "/etc/asound.conf", "/run/pulse/native"})
        card = card || fs::exists(output, none);
    if (card) GTEST_SKIP() << "this machine has a sound output";

    sandbox_.SetSink("");
    std::vector<std::string> env = sandbox_.Environment();
    for (const char* name : {"PULSE_SERVER=", "PULSE_RUNTIME_PATH=", "PIPEWIRE_REMOTE=",
                             "JACK_DEFAULT_SERVER=", "ALSA_CONFIG_PATH="}) {
        env.push_back(name);
    }
    env.push_back("HOME=" + sandbox_.dir());
    const orv_test::OutputFiles files{sandbox_.Path("out.txt"), sandbox_.Path("err.txt")};
    orv_test::ExitResult result =
        orv_test::ChildProcess(orv_test::MelorinSandbox::Command({"--audio", wav_}), env, files)
            .Finish(30000);
    EXPECT_EQ(result.status, 0);
    EXPECT_GE(result.seconds, tone_.seconds) << "played in real time";
    std::ifstream err(files.err);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()),
              "");
    EXPECT_NE(sandbox_.Trace().find("playing silently (fakesink sync=true)"), std::string::npos);
}

// The README's capture of an endless playback: raw samples written to a descriptor, so that no
// seek back to the start truncates them and no header is left unfinished by a stop. Every round
// is there whole, back to back.
TEST_F(Playback, TheReadmesCaptureKeepsEveryRoundWhole) {
    tone_.seconds = 0.3;
    ASSERT_TRUE(orv_test::WriteToneWav(wav_, tone_));
    reference_ = orv_test::ReadWav(wav_);
    const std::string raw = sandbox_.Path("capture.raw");
    sandbox_.SetSink(
        "audioconvert ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fdsink fd=3 sync=true");
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 3>\"" + raw + "\"",
                                  ORV_BINARY_DIR "/bin/Melorin"};
    for (const char* arg : {"--audio", wav_.c_str(), "--endless", "--refid", "33"}) {
        argv.push_back(arg);
    }
    orv_test::ChildProcess player(argv, sandbox_.Environment(), "DEVICE_");
    ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "end of stream", 2));
    EXPECT_EQ(sandbox_.Run({"--refid", "33"}).status, 0);
    EXPECT_EQ(player.Finish(30000).status, 0);
    std::ifstream file(raw, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t round = reference_.Frames() * 4;
    ASSERT_GE(bytes.size(), 2 * round) << "two rounds at least";
    EXPECT_EQ(bytes.size() % 4, 0u) << "whole frames";
    for (std::size_t at = 0; at + round <= 2 * round; at += round) {
        for (std::size_t i = 0; i < reference_.samples.size(); ++i) {
            auto sample = static_cast<std::int16_t>(orv_test::GetLe(bytes, at + 2 * i, 2));
            ASSERT_EQ(static_cast<float>(sample) / 32768.0f, reference_.samples[i])
                << "round " << at / round << ", sample " << i;
        }
    }
}

}  // namespace
