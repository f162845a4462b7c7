// The buffer gatherer on its own, between a pad the test pushes from and one that records what
// arrives: buffers as "pts+duration" in ms ("-" for none), events as letters.
#include "gstreamer/buffer_gatherer.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr GstClockTime kStep = 40 * GST_MSECOND;  // a WAV parser's buffer
// 44100 frames a second for 0.04 s are 1764 frames, at 4 bytes each 7056 bytes.
constexpr gsize kStepBytes = 7056;                // 40 ms of 44.1 kHz 16-bit stereo

// What has reached the recording pad: buffers and events in one common order, and the samples
// joined together without their buffer boundaries.
struct Received {
    std::vector<std::string> items;
    std::vector<guint8> bytes;
};

std::string Ms(GstClockTime time) {
    return GST_CLOCK_TIME_IS_VALID(time) ? std::to_string(time / GST_MSECOND) : "-";
}

// Finds its Received through the pad's private pointer. A chain function owns the buffer it is
// given, so it is released here once its bytes are copied.
GstFlowReturn Record(GstPad* pad, GstObject*, GstBuffer* buffer) {
    auto* received = static_cast<Received*>(gst_pad_get_element_private(pad));
    received->items.push_back(Ms(GST_BUFFER_PTS(buffer)) + "+" + Ms(GST_BUFFER_DURATION(buffer)));
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    received->bytes.insert(received->bytes.end(), map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

// Notes only the events whose place among the buffers matters; stream start, segment and flush
// start pass unrecorded. The event is owned here as well and has to be released.
gboolean RecordEvent(GstPad* pad, GstObject*, GstEvent* event) {
    auto* received = static_cast<Received*>(gst_pad_get_element_private(pad));
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS:
            received->items.push_back("C");
            break;
        case GST_EVENT_EOS:
            received->items.push_back("E");
            break;
        case GST_EVENT_FLUSH_STOP:
            received->items.push_back("F");
            break;
        default:
            break;
    }
    gst_event_unref(event);
    return TRUE;
}

// Holds the element between the two pads and drives it with a string of steps. Everything is
// pushed from the test's own thread.
class Gathering {
  public:
    Gathering() {
        gst_init(nullptr, nullptr);
        EXPECT_TRUE(device::media::RegisterBufferGatherer());
        caps_ = gst_caps_from_string(
            "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved");
        element_ = gst_element_factory_make(device::media::kBufferGathererName, nullptr);
        // Turns the floating reference of a new element into one that this class owns and the
        // destructor gives back.
        gst_object_ref_sink(element_);
        in_ = gst_pad_new("in", GST_PAD_SRC);
        out_ = gst_pad_new("out", GST_PAD_SINK);
        // Set before the pad becomes active, since both recording functions read it without a
        // check.
        gst_pad_set_element_private(out_, &received_);
        gst_pad_set_chain_function(out_, Record);
        gst_pad_set_event_function(out_, RecordEvent);
        GstPad* sink = gst_element_get_static_pad(element_, "sink");
        GstPad* src = gst_element_get_static_pad(element_, "src");
        gst_pad_link(in_, sink);
        gst_pad_link(src, out_);
        // gst_element_get_static_pad returns a reference of its own, which is no longer needed
        // once the pads are linked.
        gst_object_unref(sink);
        gst_object_unref(src);
        Start();
        // Start sends caps, which are recorded as "C"; they are dropped here so that a test sees
        // only the result of its own steps.
        received_.items.clear();
    }
    ~Gathering() {
        // The element goes to the null state before its last reference is dropped, as GStreamer
        // requires.
        gst_element_set_state(element_, GST_STATE_NULL);
        gst_pad_set_active(in_, FALSE);
        gst_pad_set_active(out_, FALSE);
        gst_object_unref(in_);
        gst_object_unref(out_);
        gst_object_unref(element_);
        gst_caps_unref(caps_);
    }

    // Steps: b a 40 ms buffer, d one that does not follow on, n one without a duration, C new
    // caps, F a flush, R a stop through the ready state and a new start, E the end.
    std::string Run(const std::string& steps) {
        for (char step : steps) {
            switch (step) {
                case 'b':
                case 'd':
                case 'n':
                    Push(step);
                    break;
                case 'C':
                    gst_pad_push_event(in_, gst_event_new_caps(caps_));
                    break;
                case 'F':
                    gst_pad_push_event(in_, gst_event_new_flush_start());
                    gst_pad_push_event(in_, gst_event_new_flush_stop(TRUE));
                    // A flush stop discards the segment, and buffers may not follow without one,
                    // so it is sent again.
                    Segment();
                    break;
                case 'R':
                    gst_element_set_state(element_, GST_STATE_READY);
                    // Sends the stream's opening events again. Unlike the constructor this keeps
                    // the recorded caps, which is why the expected result of a restart begins with
                    // "C".
                    Start();
                    break;
                case 'E':
                    gst_pad_push_event(in_, gst_event_new_eos());
                    break;
            }
        }
        std::ostringstream items;
        for (const std::string& item : received_.items)
            items << (items.tellp() > 0 ? " " : "") << item;
        return items.str();
    }

    std::vector<guint8> sent_;
    Received received_;

  private:
    // The pads have to be active before anything is pushed, and GStreamer expects stream start,
    // caps and segment in this order ahead of the first buffer.
    void Start() {
        gst_pad_set_active(out_, TRUE);
        gst_pad_set_active(in_, TRUE);
        gst_element_set_state(element_, GST_STATE_PLAYING);
        gst_pad_push_event(in_, gst_event_new_stream_start("gathering"));
        gst_pad_push_event(in_, gst_event_new_caps(caps_));
        Segment();
    }
    void Segment() {
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(in_, gst_event_new_segment(&segment));
    }
    void Push(char kind) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kStepBytes, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        // The bytes count on from one buffer to the next, modulo 256. As 7056 leaves 144, the
        // second buffer starts at 144, so lost or swapped buffers show in the comparison.
        for (gsize i = 0; i < map.size; ++i) map.data[i] = static_cast<guint8>(sent_.size() + i);
        // Copied before the push, which gives the buffer away.
        sent_.insert(sent_.end(), map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = next_;
        // A new buffer has no valid duration, so for 'n' it is simply left unset.
        if (kind != 'n') GST_BUFFER_DURATION(buffer) = kStep;
        if (kind == 'd') GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        // Moves on for every kind of buffer and is not set back by a flush or restart: after three
        // dropped buffers the next one starts at 120 ms.
        next_ += kStep;
        EXPECT_EQ(gst_pad_push(in_, buffer), GST_FLOW_OK);
    }

    GstCaps* caps_;
    GstElement* element_;
    GstPad* in_;
    GstPad* out_;
    GstClockTime next_ = 0;
};

TEST(BufferGatherer, SendsBuffersOfTheGatheredDurationWithTheirBytesInOrder) {
    Gathering gathering;
    static_assert(device::media::kGatheredDuration == 500 * GST_MSECOND);
    // Twelve buffers make only 480 ms, so 13 are needed to reach 500, which gives 520. The 28
    // buffers make two such groups, and the last two leave at the end as 80 ms.
    EXPECT_EQ(gathering.Run(std::string(28, 'b') + "E"), "0+520 520+520 1040+80 E");
    EXPECT_EQ(gathering.received_.bytes, gathering.sent_);
}

struct Case {
    const char* steps;
    const char* received;
};

// GoogleTest finds this by its name and shows the steps when it prints a case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.steps; }

class GathererCase : public testing::TestWithParam<Case> {};

TEST_P(GathererCase, SendsWhatItHoldsBeforeWhatMustStayInOrder) {
    Gathering gathering;
    EXPECT_EQ(gathering.Run(GetParam().steps), GetParam().received);
}

// In "bbbdbbE" the three buffers held, 0 to 120 ms, go out when the discontinuity arrives, and
// that buffer starts a group of 120 ms with the two after it.
INSTANTIATE_TEST_SUITE_P(
    Steps, GathererCase,
    testing::Values(Case{"bbE", "0+80 E"},                // the end sends the rest
                    Case{"bbnbE", "0+80 80+- 120+40 E"},  // no duration: at once, in order
                    Case{"bbbdbbE", "0+120 120+120 E"},   // a discontinuity starts anew
                    Case{"bbCbE", "0+80 C 80+40 E"},      // new caps after the old samples
                    Case{"bbbFbbE", "F 120+80 E"},        // a flush drops what is held
                    Case{"bbbRbbE", "C 120+80 E"}));      // so does a stop

}  // namespace
