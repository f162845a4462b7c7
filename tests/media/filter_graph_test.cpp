// The filter graph over GStreamer, driven as a player drives it, on files the test makes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "fifo_writer.h"
#include "melorin_audio_files.h"
#include "support/wide_string.h"
#include "temp_dir.h"
#include "win_com.h"
#include "win_dshow.h"
#include "win_kernel.h"

namespace {

namespace fs = std::filesystem;

class FilterGraphTest : public testing::Test {
  protected:
    void SetUp() override {
        capture_ = dir_ + "/capture.wav";
        setenv("DEVICE_AUDIO_SINK", ("wavenc ! filesink location=" + capture_).c_str(), 1);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)),
                  S_OK);
        graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_));
        graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
        ASSERT_TRUE(control_ && audio_ && seeking_);
    }
    void TearDown() override {
        for (IUnknown* held :
             std::initializer_list<IUnknown*>{seeking_, control_, audio_, graph_}) {
            if (held != nullptr) held->Release();
        }
        CoUninitialize();
    }
    std::string Tone(const std::string& encoder, const std::string& name, double seconds = 0.5) {
        orv_test::Tone tone;
        tone.seconds = seconds;
        std::string wav = dir_ + "/tone.wav";
        EXPECT_TRUE(orv_test::WriteToneWav(wav, tone));
        if (encoder.empty()) return wav;
        std::string out = dir_ + "/" + name;
        EXPECT_TRUE(orv_test::EncodeWav(wav, encoder, out)) << encoder;
        return out;
    }
    HRESULT Render(const std::string& path) {
        return graph_->RenderFile(device::WideFromUtf8(path).c_str(), nullptr);
    }
    // Polls the position until it equals the duration; false at the deadline.
    bool ReachesTheEnd(LONGLONG duration) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            LONGLONG position = -1;
            if (seeking_->GetCurrentPosition(&position) == S_OK && position == duration) {
                return true;
            }
            EXPECT_LT(position, duration) << "the position never passes the duration";
            Sleep(10);
        }
        return false;
    }

    orv_test::TempDir temp_;
    std::string dir_ = temp_.path().string(), capture_;
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IBasicAudio* audio_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
};

struct Format {
    const char* name;
    const char* encoder;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

class EveryFormat : public FilterGraphTest, public testing::WithParamInterface<Format> {};

TEST_P(EveryFormat, PlaysToAPositionEqualToTheDurationAndRestartsFromZero) {
    std::string file = Tone(GetParam().encoder, std::string("tone.") + GetParam().name);
    ASSERT_EQ(Render(file), S_OK);
    HRESULT run = control_->Run();
    EXPECT_TRUE(run == S_OK || run == S_FALSE) << run;
    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), 5e6, 1e6)
        << "0.5 s in 100 ns units, and a frame or two";
    ASSERT_TRUE(ReachesTheEnd(duration));
    LONGLONG position = -1;
    ASSERT_EQ(seeking_->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, duration) << "it stays at the end";

    LONGLONG zero = 0;
    ASSERT_EQ(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning),
              S_OK);
    run = control_->Run();
    EXPECT_TRUE(run == S_OK || run == S_FALSE) << run;
    EXPECT_TRUE(ReachesTheEnd(duration)) << "a second run to the end";
    EXPECT_EQ(control_->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         testing::Values(Format{"wav", ""}, Format{"mp3", "lamemp3enc"},
                                         Format{"mp3tagged",
                                                "lamemp3enc ! taginject tags=title=tone"
                                                " ! id3v2mux"},
                                         Format{"ogg", "vorbisenc ! oggmux"},
                                         Format{"flac", "flacenc"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A demuxed file, whose demuxer feeds the decoder through a queue: its one stream, where the
// demuxer sleeps while the queue drains and then refills it, or two streams, whose queue is
// left as it is. Long enough for many refills.
struct Demuxed {
    const char* name;
    const char* muxer;
    std::vector<const char*> encoders;  // one stream each
};

void PrintTo(const Demuxed& file, std::ostream* out) { *out << file.name; }

class DemuxedFile : public FilterGraphTest, public testing::WithParamInterface<Demuxed> {
  protected:
    std::string Make() {
        std::string wav = Tone("", "", 10);
        std::string file = dir_ + "/" + GetParam().name;
        std::string description =
            std::string(GetParam().muxer) + " name=m ! filesink location=" + file;
        for (const char* encoder : GetParam().encoders) {
            description += std::string(" filesrc location=") + wav +
                           " ! wavparse ! audioconvert ! " + encoder + " ! m.";
        }
        EXPECT_TRUE(orv_test::LaunchPipeline(description)) << description;
        return file;
    }
};

// Every packet reaches the decoder once and in order: the capture is what the file decodes to.
TEST_P(DemuxedFile, PlaysWholeAndInOrder) {
    std::string file = Make();
    std::string decoded = dir_ + "/decoded.wav";
    ASSERT_TRUE(orv_test::DecodeToWav(file, decoded));
    orv_test::Capture reference = orv_test::ReadWav(decoded);
    ASSERT_EQ(Render(file), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    HRESULT run = control_->Run();
    EXPECT_TRUE(run == S_OK || run == S_FALSE) << run;
    ASSERT_TRUE(ReachesTheEnd(duration));
    ASSERT_EQ(control_->Stop(), S_OK);
    orv_test::Capture capture = orv_test::ReadWav(capture_);
    ASSERT_EQ(capture.Frames(), reference.Frames());
    EXPECT_EQ(capture.samples, reference.samples);
}

// Played in real time, so that the demuxer waits for the queue: a seek and a stop let it go on,
// and so does the graph's end while it waits in the preroll.
TEST_P(DemuxedFile, ItsDemuxerGoesOnAtASeekAStopAndTheGraphsEnd) {
    setenv("DEVICE_AUDIO_SINK", "fakesink sync=true", 1);
    std::string file = Make();
    ASSERT_EQ(Render(file), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    HRESULT run = control_->Run();
    EXPECT_TRUE(run == S_OK || run == S_FALSE) << run;
    Sleep(500);
    LONGLONG nearTheEnd = duration - 15'000'000;  // 1.5 s before it
    ASSERT_EQ(seeking_->SetPositions(&nearTheEnd, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_TRUE(ReachesTheEnd(duration)) << "it plays on after the seek";
    LONGLONG zero = 0;
    ASSERT_EQ(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning),
              S_OK);
    Sleep(500);
    EXPECT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(control_->Pause(), S_FALSE) << "prerolls again, its decoder held by the sink";
    Sleep(200);
    // TearDown ends the graph while the demuxer waits.
}

INSTANTIATE_TEST_SUITE_P(Files, DemuxedFile,
                         testing::Values(Demuxed{"one.ogg", "oggmux", {"vorbisenc"}},
                                         Demuxed{
                                             "two.mkv", "matroskamux", {"vorbisenc", "flacenc"}}),
                         [](const auto& row) { return std::string(row.param.name).substr(0, 3); });

// A stop takes the decoder's stream away; the run after it finds the stream again and plays the
// whole file, at a level set while stopped. (A stop before the first run, so that the capture
// holds the one run.)
TEST_F(FilterGraphTest, RunsTheWholeFileAfterAStop) {
    std::string wav = Tone("", "");
    orv_test::Capture reference = orv_test::ReadWav(wav);
    ASSERT_EQ(Render(wav), S_OK);
    LONGLONG duration = 0;
    ASSERT_EQ(seeking_->GetDuration(&duration), S_OK);
    ASSERT_EQ(control_->Stop(), S_OK);
    ASSERT_EQ(audio_->put_Volume(-1000), S_OK);
    HRESULT run = control_->Run();
    EXPECT_TRUE(run == S_OK || run == S_FALSE) << run;
    ASSERT_TRUE(ReachesTheEnd(duration));
    ASSERT_EQ(control_->Stop(), S_OK);
    orv_test::Capture capture = orv_test::ReadWav(capture_);
    EXPECT_EQ(capture.Frames(), reference.Frames());
    for (int channel : {0, 1}) {
        EXPECT_NEAR(orv_test::Decibels(orv_test::ChannelRms(capture, channel) /
                                       orv_test::ChannelRms(reference, channel)),
                    -10, 0.1)
            << "channel " << channel;
    }
}

TEST_F(FilterGraphTest, AFileItCannotRenderLeavesAGraphWithoutAudio) {
    std::string text = dir_ + "/notes.txt";
    std::ofstream(text) << "These are not the sounds you are looking for.\n";
    EXPECT_EQ(Render(dir_ + "/missing.wav"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The result names the cause every time, not only when the error's message outran the
    // failed state change.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_EQ(Render(text), VFW_E_UNSUPPORTED_STREAM) << "attempt " << attempt;
    }
    EXPECT_EQ(audio_->put_Balance(0), E_NOTIMPL);
    EXPECT_EQ(audio_->put_Volume(0), E_NOTIMPL);
    EXPECT_EQ(control_->Run(), S_OK) << "an empty graph runs, doing nothing";
    LONGLONG value = 0;
    EXPECT_EQ(seeking_->GetDuration(&value), E_NOTIMPL);
    EXPECT_EQ(seeking_->GetCurrentPosition(&value), E_NOTIMPL);
    EXPECT_EQ(graph_->RenderFile(u"tone.wav", u"list"), E_INVALIDARG);
    EXPECT_EQ(graph_->RenderFile(nullptr, nullptr), E_POINTER);
}

TEST_F(FilterGraphTest, AnUnusableAudioSinkIsReported) {
    setenv("DEVICE_AUDIO_SINK", "no-such-sink-element", 1);
    EXPECT_EQ(Render(Tone("", "")), VFW_E_NO_AUDIO_HARDWARE);
}

TEST_F(FilterGraphTest, TakesLevelsOnlyWithinTheirRanges) {
    ASSERT_EQ(Render(Tone("", "")), S_OK);
    EXPECT_EQ(graph_->RenderFile(device::WideFromUtf8(dir_ + "/tone.wav").c_str(), nullptr),
              VFW_E_WRONG_STATE);
    struct Case {
        HRESULT (IBasicAudio::*put)(LONG);
        LONG value;
        HRESULT expected;
    } cases[] = {
        {&IBasicAudio::put_Volume, 0, S_OK},
        {&IBasicAudio::put_Volume, -10000, S_OK},
        {&IBasicAudio::put_Volume, 1, E_INVALIDARG},
        {&IBasicAudio::put_Volume, -10001, E_INVALIDARG},
        {&IBasicAudio::put_Balance, 10000, S_OK},
        {&IBasicAudio::put_Balance, -10000, S_OK},
        {&IBasicAudio::put_Balance, 10001, E_INVALIDARG},
        {&IBasicAudio::put_Balance, -10001, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((audio_->*c.put)(c.value), c.expected) << c.value;
    }
    LONG volume = 1, balance = 0;
    EXPECT_EQ(audio_->get_Volume(&volume), S_OK);
    EXPECT_EQ(audio_->get_Balance(&balance), S_OK);
    EXPECT_EQ(volume, -10000);
    EXPECT_EQ(balance, -10000);
}

// A FIFO without a writer keeps RenderFile waiting until another thread aborts it; the abort
// holds for the graph's later renders too.
TEST_F(FilterGraphTest, AbortEndsARenderThatWaitsForAWriter) {
    std::string fifo = dir_ + "/stream.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto render = std::async(std::launch::async, [&] { return Render(fifo); });
    EXPECT_EQ(render.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "it waits for a writer";
    EXPECT_EQ(graph_->Abort(), S_OK);
    if (render.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the abort did not end the render";
        orv_test::FifoWriter writer;  // lets the render go on, so the test can end
        writer.Connect(fifo);
    }
    EXPECT_EQ(render.get(), E_ABORT);
    EXPECT_EQ(Render(Tone("", "")), E_ABORT);
}

}  // namespace
