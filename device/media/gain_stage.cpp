#include "gain_stage.h"

#include <gst/gst.h>

#include <cstdlib>
#include <string>

#include "kernel/trace.h"

namespace device::media {
namespace {

constexpr const char* kGainStage =
    "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! identity name=gainpoint"
    " ! audioconvert ! audioresample";

std::string SinkDescription() {
    const char* sink = std::getenv("DEVICE_AUDIO_SINK");
    return sink != nullptr && *sink != '\0' ? sink : "autoaudiosink";
}

GstElement* ParseBin(const char* what, const std::string& description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (bin == nullptr || error != nullptr) {
        Trace("media", "%s \"%s\" not usable: %s", what, description.c_str(),
              error ? error->message : "?");
        g_clear_error(&error);
        if (bin != nullptr) gst_object_unref(bin);
        return nullptr;
    }
    return bin;
}

}  // namespace

GstElement* MakeAudioSinkBin() { return ParseBin("audio sink", SinkDescription()); }

GstPad* SinkBinEntry(GstElement* sinkBin) {
    GstPad* ghost = gst_element_get_static_pad(sinkBin, "sink");
    GstPad* entry = GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(ghost)));
    gst_object_unref(ghost);
    return entry;
}

bool InsertGainStage(GstElement* sinkBin, SampleProbe onSamples, void* data) {
    GstElement* stage = ParseBin("gain stage", kGainStage);
    if (stage == nullptr) return false;
    GstPad* ghost = gst_element_get_static_pad(sinkBin, "sink");
    GstPad* sinkPad = gst_ghost_pad_get_target(GST_GHOST_PAD(ghost));
    GstPad* stageIn = gst_element_get_static_pad(stage, "sink");
    GstPad* stageOut = gst_element_get_static_pad(stage, "src");
    gst_bin_add(GST_BIN(sinkBin), stage);
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), nullptr);
    bool linked = gst_pad_link(stageOut, sinkPad) == GST_PAD_LINK_OK &&
                  gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), stageIn);
    if (linked) {
        GstElement* gainPoint = gst_bin_get_by_name(GST_BIN(stage), "gainpoint");
        GstPad* samples = gst_element_get_static_pad(gainPoint, "src");
        gst_pad_add_probe(samples,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          reinterpret_cast<GstPadProbeCallback>(onSamples), data, nullptr);
        gst_object_unref(samples);
        gst_object_unref(gainPoint);
        gst_element_sync_state_with_parent(stage);
        Trace("media", "gain stage in");
    } else {
        Trace("media", "gain stage cannot be linked to the sink");
        gst_bin_remove(GST_BIN(sinkBin), stage);
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), sinkPad);
    }
    gst_object_unref(stageOut);
    gst_object_unref(stageIn);
    gst_object_unref(sinkPad);
    gst_object_unref(ghost);
    return linked;
}

}  // namespace device::media
