// The levels on their way to the gain stage (gain_stage.h), which the first level that is not
// full puts in.
#include <gst/gst.h>

#include <mutex>

#include "audio_pipeline.h"
#include "gain_stage.h"

namespace device::media {

int AudioPipeline::OnSamples(GstPad*, GstPadProbeInfo* info, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gint channels = 0;
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
            self->channels_.store(channels);
        }
        return GST_PAD_PROBE_OK;
    }
    ChannelGains gains;
    gains.left = self->leftGain_.load();
    gains.right = self->rightGain_.load();
    gains.other = self->otherGain_.load();
    int channels = self->channels_.load();
    if (gains.Unity() || channels <= 0) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        std::size_t frames = map.size / (sizeof(float) * static_cast<std::size_t>(channels));
        ApplyChannelGains(reinterpret_cast<float*>(map.data), frames, channels, gains);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

void AudioPipeline::SetGains(const ChannelGains& gains) {
    leftGain_.store(gains.left);
    rightGain_.store(gains.right);
    otherGain_.store(gains.other);
    if (gains.Unity() || sinkBin_ == nullptr || gainStageIn_.exchange(true)) return;
    // Put in where nothing flows: at once while the stream waits at the entry for Run, or
    // when the entry is idle (a stopped graph), else as soon as it is, from the thread that
    // streams.
    if (entryBlock_ != 0) {
        std::lock_guard lock(shapeMutex_);
        InsertGainStage(sinkBin_.get(), OnSamples, this);
        return;
    }
    gst_pad_add_probe(GstRef<GstPad>(SinkBinEntry(sinkBin_.get())).get(), GST_PAD_PROBE_TYPE_IDLE,
                      reinterpret_cast<GstPadProbeCallback>(OnEntryIdle), this, nullptr);
}

int AudioPipeline::OnEntryIdle(GstPad*, GstPadProbeInfo*, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    std::lock_guard lock(self->shapeMutex_);
    InsertGainStage(self->sinkBin_.get(), OnSamples, self);
    return GST_PAD_PROBE_REMOVE;
}

}  // namespace device::media
