// The decoder's side of the pipeline: which of its streams are decoded, and which one goes to
// the sink bin.
#include <gst/gst.h>

#include <cstring>

#include "audio_pipeline.h"
#include "gain_stage.h"
#include "support/trace.h"

namespace device::media {
namespace {

// decodebin's answers to "autoplug-select".
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

// The decoder spends nothing on pictures and texts, which the graph never shows: their
// decoders and parsers are not plugged, and such a stream stays undecoded and unlinked.
int SkipPicturesAndTexts(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
    const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (klass == nullptr || std::strstr(klass, "Demux") != nullptr ||
        std::strstr(klass, "Audio") != nullptr) {
        return kAutoplugTry;
    }
    bool picturesOrTexts = std::strstr(klass, "Video") != nullptr ||
                           std::strstr(klass, "Image") != nullptr ||
                           std::strstr(klass, "Subtitle") != nullptr;
    return picturesOrTexts ? kAutoplugSkip : kAutoplugTry;
}

// The caps of a pad that decodebin has just exposed.
GstCaps* CapsOf(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    return caps != nullptr ? caps : gst_pad_query_caps(pad, nullptr);
}

// The media type ("audio/x-raw", "video/x-theora") of caps, or null.
const char* MediaTypeOf(const GstCaps* caps) {
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return nullptr;
    return gst_structure_get_name(gst_caps_get_structure(caps, 0));
}

bool IsAudio(const GstCaps* caps) {
    const char* type = MediaTypeOf(caps);
    return type != nullptr && g_str_has_prefix(type, "audio/");
}

}  // namespace

void AudioPipeline::ConnectDecoder(GstElement* decoder) {
    g_signal_connect(decoder, "autoplug-select", G_CALLBACK(SkipPicturesAndTexts), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedStream), this);
    g_signal_connect(decoder, "pad-removed", G_CALLBACK(OnStreamGone), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(OnAllStreamsFound), this);
    g_signal_connect(decoder, "unknown-type", G_CALLBACK(OnStreamLeftOut), this);
}

// The first audio stream the decoder finds goes to the sink bin, as the sink takes it or through
// the converters. A later audio stream is decoded too, but stays unlinked; pictures and texts
// never get this far (SkipPicturesAndTexts).
void AudioPipeline::OnDecodedStream(GstElement*, GstPad* pad, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    GstCaps* caps = CapsOf(pad);
    bool first = false;
    if (IsAudio(caps)) {
        std::lock_guard lock(self->mutex_);
        first = self->linkedStream_ == nullptr;
        if (first) self->linkedStream_ = pad;
    }
    if (first) self->ConvertUnlessTaken(caps);
    if (caps != nullptr) gst_caps_unref(caps);
    if (!first) return;
    GstRef<GstPad> entry(gst_element_get_static_pad(self->sinkBin_.get(), "sink"));
    GstPadLinkReturn linked = gst_pad_link(pad, entry.get());
    if (linked != GST_PAD_LINK_OK) {
        Trace("media", "the audio stream of %s cannot be linked to the sink: %d",
              self->path_.c_str(), static_cast<int>(linked));
    }
}

// Puts the converters in when the sink does not take the stream in these caps; once they are
// in, any form is taken. Nothing may flow through the entry meanwhile.
void AudioPipeline::ConvertUnlessTaken(GstCaps* caps) {
    std::lock_guard lock(shapeMutex_);
    if (!convertersIn_ && !AcceptsAsItIs(sinkBin_.get(), caps)) {
        convertersIn_ = InsertConverters(sinkBin_.get());
    }
}

// A stream that changes its form on the way (an MP3 whose rate changes) has it asked for at the
// entry before it is sent, from the thread that streams, so nothing flows through the entry
// meanwhile: a form the sink does not take puts the converters in then.
int AudioPipeline::OnEntryQuery(GstPad*, GstPadProbeInfo* info, void* data) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ACCEPT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_query_parse_accept_caps(query, &caps);
    static_cast<AudioPipeline*>(data)->ConvertUnlessTaken(caps);
    return GST_PAD_PROBE_OK;
}

// A stream that is not decoded: pictures and texts, or audio without a decoder. When no audio
// stream is left, the decoder then reports a missing decoder, which this line explains.
void AudioPipeline::OnStreamLeftOut(GstElement*, GstPad*, GstCaps* caps, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    const char* type = MediaTypeOf(caps);
    Trace("media", "a stream of %s in %s is not played", type != nullptr ? type : "?",
          self->path_.c_str());
}

// A decoder that is stopped takes its streams away; the next start finds them again.
void AudioPipeline::OnStreamGone(GstElement*, GstPad* pad, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    std::lock_guard lock(self->mutex_);
    if (self->linkedStream_ == pad) self->linkedStream_ = nullptr;
}

// The decoder exposes only raw audio, and reports a file without any stream itself, so this is
// a guard: streams that all turned out not to be audio would leave the preroll waiting its
// whole 30 s for a sample that never comes.
void AudioPipeline::OnAllStreamsFound(GstElement*, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    {
        std::lock_guard lock(self->mutex_);
        if (self->linkedStream_ != nullptr) return;
        // The decoder may have reported a missing decoder first: that stands.
        if (!self->failed_) {
            self->failed_ = true;
            self->failure_ = PipelineCode::Unsupported;
        }
    }
    Trace("media", "%s has no audio stream that can be decoded", self->path_.c_str());
    self->stateChanged_.notify_all();
}

}  // namespace device::media
