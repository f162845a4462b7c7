/*
 * Builds the audio sink as a bin and splices a stage in front of it where a caller's probe sees
 * interleaved 32-bit float samples. InsertGainStage works on a bin with a ghost pad named "sink",
 * as MakeAudioSinkBin makes it; samples then run from that ghost pad through the stage to the pad
 * it pointed at before.
 */
#include "gain_stage.h"

#include <gst/gst.h>

#include <cstdlib>
#include <string>

#include "gst_ref.h"
#include "support/trace.h"

namespace device::media {
namespace {

constexpr const char* kGainStage =
    "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! identity name=gainpoint"
    " ! audioconvert ! audioresample";

std::string SinkDescription() {
    const char* sink = std::getenv("DEVICE_AUDIO_SINK");
    return sink != nullptr && *sink != '\0' ? sink : "autoaudiosink";
}

// A floating reference, for the bin that takes it in.
GstElement* ParseBin(const char* what, const std::string& description) {
    GError* error = nullptr;
    GstRef<GstElement> bin(gst_parse_bin_from_description(description.c_str(), TRUE, &error));
    GErrorRef failure(error);
    // The parser can return a bin and an error together; such a bin is dropped as well.
    if (bin == nullptr || failure != nullptr) {
        Trace("media", "%s \"%s\" not usable: %s", what, description.c_str(),
              failure ? failure->message : "?");
        return nullptr;
    }
    return bin.release();
}

}  // namespace

GstElement* MakeAudioSinkBin() { return ParseBin("audio sink", SinkDescription()); }

// Returns the pad on the inner side of the ghost pad, with a reference the caller has to release.
GstPad* SinkBinEntry(GstElement* sinkBin) {
    GstRef<GstPad> ghost(gst_element_get_static_pad(sinkBin, "sink"));
    return GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(ghost.get())));
}

bool InsertGainStage(GstElement* sinkBin, SampleProbe onSamples, void* data) {
    GstElement* stage = ParseBin("gain stage", kGainStage);  // the sink bin's once added
    if (stage == nullptr) return false;
    GstRef<GstPad> ghost(gst_element_get_static_pad(sinkBin, "sink"));
    GstGhostPad* entry = GST_GHOST_PAD(ghost.get());
    GstRef<GstPad> sinkPad(gst_ghost_pad_get_target(entry));
    GstRef<GstPad> stageIn(gst_element_get_static_pad(stage, "sink"));
    GstRef<GstPad> stageOut(gst_element_get_static_pad(stage, "src"));
    gst_bin_add(GST_BIN(sinkBin), stage);
    // A pad has one peer at a time, so the ghost pad must let go of its target before the stage
    // can link to it.
    gst_ghost_pad_set_target(entry, nullptr);
    bool linked = gst_pad_link(stageOut.get(), sinkPad.get()) == GST_PAD_LINK_OK &&
                  gst_ghost_pad_set_target(entry, stageIn.get());
    if (linked) {
        GstRef<GstElement> gainPoint(gst_bin_get_by_name(GST_BIN(stage), "gainpoint"));
        // The probe sits behind the first conversion, so buffers reach it in the format kGainStage
        // fixes; downstream events pass it too.
        gst_pad_add_probe(GstRef<GstPad>(gst_element_get_static_pad(gainPoint.get(), "src")).get(),
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          reinterpret_cast<GstPadProbeCallback>(onSamples), data, nullptr);
        // An element added to a bin does not take over the bin's state by itself; unsynced, it
        // would hold up a sink that already runs.
        gst_element_sync_state_with_parent(stage);
        Trace("media", "gain stage in");
    } else {
        Trace("media", "gain stage cannot be linked to the sink");
        // Removal unlinks the stage and drops the bin's reference to it. That frees the old pad to
        // become the ghost pad's target again, so it has to come first.
        gst_bin_remove(GST_BIN(sinkBin), stage);
        gst_ghost_pad_set_target(entry, sinkPad.get());
    }
    return linked;
}

}  // namespace device::media
