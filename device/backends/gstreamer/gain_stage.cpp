#include "gain_stage.h"

#include <gst/gst.h>

#include <string>

#include "buffer_gatherer.h"
#include "default_sink.h"
#include "gst_ref.h"
#include "sink_latency.h"
#include "support/trace.h"

namespace device::media {
namespace {

constexpr const char* kGainStage =
    "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! identity name=gainpoint"
    " ! audioconvert ! audioresample";
constexpr const char* kStereoGainStage =
    "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved,channels=2,"
    "channel-mask=(bitmask)0x3 ! identity name=gainpoint ! audioconvert ! audioresample";
constexpr const char* kConverters = "audioconvert ! audioresample";

// A floating reference, for the bin that takes it in.
GstElement* ParseBin(const char* what, const std::string& description) {
    GError* error = nullptr;
    GstRef<GstElement> bin(gst_parse_bin_from_description(description.c_str(), TRUE, &error));
    GErrorRef failure(error);
    if (bin == nullptr || failure != nullptr) {
        Trace("media", "%s \"%s\" not usable: %s", what, description.c_str(),
              failure ? failure->message : "?");
        return nullptr;
    }
    return bin.release();
}

// Puts a stage of the bin's own between its entry and what the entry fed so far. Nothing may
// flow through the entry meanwhile. False, with the bin as before, when they cannot be linked.
bool PutBehindEntry(GstElement* sinkBin, GstElement* stage) {
    GstRef<GstPad> ghost(gst_element_get_static_pad(sinkBin, "sink"));
    GstGhostPad* entry = GST_GHOST_PAD(ghost.get());
    GstRef<GstPad> fed(gst_ghost_pad_get_target(entry));
    GstRef<GstPad> stageIn(gst_element_get_static_pad(stage, "sink"));
    GstRef<GstPad> stageOut(gst_element_get_static_pad(stage, "src"));
    gst_bin_add(GST_BIN(sinkBin), stage);
    gst_ghost_pad_set_target(entry, nullptr);
    if (gst_pad_link(stageOut.get(), fed.get()) == GST_PAD_LINK_OK &&
        gst_ghost_pad_set_target(entry, stageIn.get())) {
        gst_element_sync_state_with_parent(stage);
        return true;
    }
    gst_bin_remove(GST_BIN(sinkBin), stage);
    gst_ghost_pad_set_target(entry, fed.get());
    return false;
}

}  // namespace

GstElement* MakeAudioSinkBin() {
    if (!RegisterBufferGatherer())
        Trace("media", "no buffer gatherer: the sink gets small buffers");
    std::string gatherer = RegisterBufferGatherer() ? std::string(kBufferGathererName) + " ! " : "";
    GstElement* bin = ParseBin("audio sink", gatherer + DefaultSinkDescription());
    if (bin != nullptr) AskPlayerLatency(bin);
    return bin;
}

GstPad* SinkBinEntry(GstElement* sinkBin) {
    GstRef<GstPad> ghost(gst_element_get_static_pad(sinkBin, "sink"));
    return GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(ghost.get())));
}

bool AcceptsAsItIs(GstElement* sinkBin, GstCaps* caps) {
    GstRef<GstPad> entry(SinkBinEntry(sinkBin));
    GstCaps* common = gst_pad_peer_query_caps(entry.get(), caps);
    // The first element of the sink answers the accept query by itself (a capsfilter only by
    // its own caps); what the elements behind it take is known from the caps query alone.
    bool taken = gst_caps_is_fixed(caps) ? gst_caps_is_subset(caps, common) &&
                                               gst_pad_peer_query_accept_caps(entry.get(), caps)
                                         : !gst_caps_is_empty(common);
    gst_caps_unref(common);
    return taken;
}

bool InsertConverters(GstElement* sinkBin) {
    GstElement* stage = ParseBin("converters", kConverters);  // the sink bin's once added
    if (stage == nullptr) return false;
    if (!PutBehindEntry(sinkBin, stage)) {
        Trace("media", "converters cannot be linked to the sink");
        return false;
    }
    Trace("media", "converters in");
    return true;
}

bool InsertGainStage(GstElement* sinkBin, SampleProbe onSamples, void* data, bool stereo) {
    // the sink bin's once added
    GstElement* stage = ParseBin("gain stage", stereo ? kStereoGainStage : kGainStage);
    if (stage == nullptr) return false;
    GstRef<GstElement> gainPoint(gst_bin_get_by_name(GST_BIN(stage), "gainpoint"));
    gst_pad_add_probe(GstRef<GstPad>(gst_element_get_static_pad(gainPoint.get(), "src")).get(),
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      reinterpret_cast<GstPadProbeCallback>(onSamples), data, nullptr);
    if (!PutBehindEntry(sinkBin, stage)) {
        Trace("media", "gain stage cannot be linked to the sink");
        return false;
    }
    Trace("media", stereo ? "gain stage in, mono spread over two channels" : "gain stage in");
    return true;
}

}  // namespace device::media
