// A released filter graph lets go of every GStreamer object it made, with the stages its sink
// bin took in too. GStreamer's leaks tracer is asked, through the variables GStreamer reads when
// it starts, to log the elements (of any kind), pads and buses still alive when GStreamer is
// shut down at the end.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "melorin_audio_files.h"
#include "support/wide_string.h"
#include "temp_dir.h"
#include "win_com.h"
#include "win_dshow.h"
#include "win_kernel.h"

namespace {

void PlayToTheEnd(const std::string& path, const char* sink, LONG volume) {
    setenv("DEVICE_AUDIO_SINK", sink, 1);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IBasicAudio* audio = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    EXPECT_EQ(graph->RenderFile(device::WideFromUtf8(path).c_str(), nullptr), S_OK);
    EXPECT_EQ(audio->put_Volume(volume), S_OK);
    EXPECT_EQ(control->Run(), S_FALSE);
    LONGLONG duration = -1;
    EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    LONGLONG position = -1;
    while (std::chrono::steady_clock::now() < deadline &&
           !(seeking->GetCurrentPosition(&position) == S_OK && position == duration)) {
        Sleep(10);
    }
    EXPECT_EQ(position, duration);
    control->Stop();
    audio->Release();
    seeking->Release();
    control->Release();
    graph->Release();
}

TEST(GraphLifetime, ReleasedGraphsLeaveNoElementPadOrBusBehind) {
    orv_test::TempDir temp;
    std::string dir = temp.path().string();
    std::string log = dir + "/gstreamer.log";
    setenv("GST_TRACERS", "leaks(filters=\"GstElement,GstPad,GstBus\")", 1);
    setenv("GST_DEBUG", "GST_TRACER:7", 1);
    setenv("GST_DEBUG_FILE", log.c_str(), 1);
    setenv("GST_DEBUG_NO_COLOR", "1", 1);
    std::string wav = dir + "/tone.wav";
    orv_test::Tone tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(orv_test::WriteToneWav(wav, tone));

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // As the sink takes the file, through the converters for a sink that does not, and through
    // the gain stage.
    PlayToTheEnd(wav, "fakesink sync=false", 0);
    PlayToTheEnd(wav, "capsfilter caps=audio/x-raw,rate=48000 ! fakesink sync=false", 0);
    PlayToTheEnd(wav, "fakesink sync=false", -1000);
    CoUninitialize();
    gst_deinit();

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The tracer was at work: it announces the record it logs alive objects with.
    EXPECT_NE(text.str().find("object-alive"), std::string::npos) << log;
    std::string alive;
    for (std::string line; std::getline(text, line);) {
        if (line.find("object-alive, type-name=(string)Gst") != std::string::npos)
            alive += line + "\n";
    }
    EXPECT_EQ(alive, "");
}

}  // namespace
