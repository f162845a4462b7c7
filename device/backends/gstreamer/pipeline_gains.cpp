// The levels on their way to the samples. The first level that is not full puts a probe on the
// sink bin's entry, which applies the gains in place, in the decoder's own format; a format that
// is not taken as it is, or a mono stream with a balance, puts the gain stage in instead
// (gain_stage.h), whose own probe applies them on the stage's float samples.
#include <gst/gst.h>

#include <mutex>

#include "audio_pipeline.h"
#include "gain_stage.h"
#include "support/trace.h"

namespace device::media {
namespace {

SampleLayout LayoutOf(const GstCaps* caps) {
    SampleLayout layout;
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return layout;
    const GstStructure* form = gst_caps_get_structure(caps, 0);
    layout.format = SampleFormatNamed(gst_structure_get_string(form, "format"));
    gst_structure_get_int(form, "channels", &layout.channels);
    guint64 mask = 0;
    if (gst_structure_get(form, "channel-mask", GST_TYPE_BITMASK, &mask, nullptr)) {
        layout.positions = mask;
    }
    const char* arrangement = gst_structure_get_string(form, "layout");
    layout.planar = arrangement != nullptr && g_str_equal(arrangement, "non-interleaved");
    return layout;
}

// Whether the samples must go through the gain stage: a format not taken as it is, or a mono
// stream that a balance spreads over two channels.
bool NeedsGainStage(const SampleLayout& layout, const ChannelGains& gains) {
    if (layout.channels == 0) return false;  // not known yet
    return layout.format == SampleFormat::Other || layout.channels > kMaxChannels ||
           (layout.channels == 1 && !gains.Balanced());
}

void ApplyToBuffer(GstBuffer* buffer, const SampleLayout& layout, const ChannelGains& gains) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return;
    ApplyChannelGains(map.data, map.size, layout, gains);
    gst_buffer_unmap(buffer, &map);
}

// A writable buffer, or list, for the probe to hand on; the decoder's own when no one else
// holds it.
void ApplyToProbed(GstPadProbeInfo* info, const SampleLayout& layout, const ChannelGains& gains) {
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        ApplyToBuffer(buffer, layout, gains);
        return;
    }
    GstBufferList* list = gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    GST_PAD_PROBE_INFO_DATA(info) = list;
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
        ApplyToBuffer(gst_buffer_list_get_writable(list, i), layout, gains);
    }
}

GstCaps* CapsOfEvent(GstPadProbeInfo* info) {
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) == 0) return nullptr;
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return nullptr;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    return caps;
}

}  // namespace

ChannelGains AudioPipeline::Gains() const {
    ChannelGains gains;
    gains.left = leftGain_.load();
    gains.right = rightGain_.load();
    gains.other = otherGain_.load();
    return gains;
}

int AudioPipeline::OnEntrySamples(GstPad*, GstPadProbeInfo* info, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    if (self->gainStageIn_.load()) return GST_PAD_PROBE_OK;
    ChannelGains gains = self->Gains();
    if (GstCaps* caps = CapsOfEvent(info)) {
        SampleLayout layout = LayoutOf(caps);
        {
            std::lock_guard lock(self->layoutMutex_);
            self->entryLayout_ = layout;
        }
        // Nothing flows through the entry while its caps are on their way.
        if (NeedsGainStage(layout, gains) && !self->gainStageIn_.exchange(true)) {
            std::lock_guard lock(self->shapeMutex_);
            InsertGainStage(self->sinkBin_.get(), OnSamples, self, layout.channels == 1);
        }
        return GST_PAD_PROBE_OK;
    }
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0 || gains.Unity()) {
        return GST_PAD_PROBE_OK;
    }
    SampleLayout layout;
    {
        std::lock_guard lock(self->layoutMutex_);
        layout = self->entryLayout_;
    }
    if (layout.channels > 0 && !NeedsGainStage(layout, gains)) ApplyToProbed(info, layout, gains);
    return GST_PAD_PROBE_OK;
}

int AudioPipeline::OnSamples(GstPad*, GstPadProbeInfo* info, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    if (GstCaps* caps = CapsOfEvent(info)) {
        std::lock_guard lock(self->layoutMutex_);
        self->stageLayout_ = LayoutOf(caps);
        return GST_PAD_PROBE_OK;
    }
    ChannelGains gains = self->Gains();
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0 || gains.Unity()) {
        return GST_PAD_PROBE_OK;
    }
    SampleLayout layout;
    {
        std::lock_guard lock(self->layoutMutex_);
        layout = self->stageLayout_;
    }
    if (layout.channels > 0) ApplyToProbed(info, layout, gains);
    return GST_PAD_PROBE_OK;
}

void AudioPipeline::SetGains(const ChannelGains& gains) {
    leftGain_.store(gains.left);
    rightGain_.store(gains.right);
    otherGain_.store(gains.other);
    if (sinkBin_ == nullptr || (gains.Unity() && !gainProbeIn_.load())) return;
    if (!gainProbeIn_.exchange(true)) {
        gst_pad_add_probe(GstRef<GstPad>(gst_element_get_static_pad(sinkBin_.get(), "sink")).get(),
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                       GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          reinterpret_cast<GstPadProbeCallback>(OnEntrySamples), this, nullptr);
        // Caps that have already passed are the entry's: held there before Run, or current.
        GstRef<GstPad> entry(SinkBinEntry(sinkBin_.get()));
        GstCaps* caps = gst_pad_get_current_caps(entry.get());
        if (caps != nullptr) {
            std::lock_guard lock(layoutMutex_);
            entryLayout_ = LayoutOf(caps);
            gst_caps_unref(caps);
        }
    }
    SampleLayout layout;
    {
        std::lock_guard lock(layoutMutex_);
        layout = entryLayout_;
    }
    if (!NeedsGainStage(layout, gains) || gainStageIn_.exchange(true)) return;
    // Put in where nothing flows: at once while the stream waits at the entry for Run, or
    // when the entry is idle (a stopped graph), else as soon as it is, from the thread that
    // streams.
    if (entryBlock_ != 0) {
        std::lock_guard lock(shapeMutex_);
        InsertGainStage(sinkBin_.get(), OnSamples, this, layout.channels == 1);
        return;
    }
    gst_pad_add_probe(GstRef<GstPad>(SinkBinEntry(sinkBin_.get())).get(), GST_PAD_PROBE_TYPE_IDLE,
                      reinterpret_cast<GstPadProbeCallback>(OnEntryIdle), this, nullptr);
}

int AudioPipeline::OnEntryIdle(GstPad*, GstPadProbeInfo*, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    SampleLayout layout;
    {
        std::lock_guard lock(self->layoutMutex_);
        layout = self->entryLayout_;
    }
    std::lock_guard lock(self->shapeMutex_);
    InsertGainStage(self->sinkBin_.get(), OnSamples, self, layout.channels == 1);
    return GST_PAD_PROBE_REMOVE;
}

}  // namespace device::media
