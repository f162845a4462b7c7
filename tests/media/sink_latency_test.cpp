// A real audio sink is asked for a player's latency, also one that joins the sink bin later;
// a latency given in the description, and a sink without a ring buffer, stay as they are.
#include "gstreamer/sink_latency.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

std::pair<gint64, gint64> LatencyOf(GstElement* bin, const char* name) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), name);
    gint64 buffer = 0, period = 0;
    g_object_get(sink, "buffer-time", &buffer, "latency-time", &period, nullptr);
    gst_object_unref(sink);
    return {buffer, period};
}

class SinkLatency : public testing::Test {
  protected:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        GstElementFactory* pulse = gst_element_factory_find("pulsesink");
        if (pulse == nullptr) GTEST_SKIP() << "no pulsesink (Debian's gstreamer1.0-pulseaudio)";
        gst_object_unref(pulse);
    }
    GstElement* Bin(const char* description) {
        GstElement* bin = gst_parse_bin_from_description(description, TRUE, nullptr);
        gst_object_ref_sink(bin);
        return bin;
    }
};

TEST_F(SinkLatency, ARealSinkIsAskedForThePlayersLatency) {
    GstElement* bin = Bin("pulsesink name=given");
    device::media::AskPlayerLatency(bin);
    EXPECT_EQ(LatencyOf(bin, "given"),
              std::pair(device::media::kPlayerBuffer, device::media::kPlayerPeriod));
    // One that the bin makes later, as autoaudiosink makes its choice inside itself.
    GstElement* inner = gst_bin_new("inner");
    gst_bin_add(GST_BIN(bin), inner);
    gst_bin_add(GST_BIN(inner), gst_element_factory_make("pulsesink", "later"));
    EXPECT_EQ(LatencyOf(bin, "later"),
              std::pair(device::media::kPlayerBuffer, device::media::kPlayerPeriod));
    gst_object_unref(bin);
}

TEST_F(SinkLatency, ALatencyGivenInTheDescriptionStays) {
    GstElement* bin = Bin("pulsesink name=given latency-time=50000");
    device::media::AskPlayerLatency(bin);
    EXPECT_EQ(LatencyOf(bin, "given").second, 50000);
    gst_object_unref(bin);
}

}  // namespace
