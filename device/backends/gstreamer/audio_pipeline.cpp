#include "audio_pipeline.h"

#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "checked_task_pool.h"
#include "gain_stage.h"
#include "module_layer.h"
#include "stream_source.h"
#include "support/trace.h"
#include "win_error.h"

namespace device::media {
namespace {

constexpr GstClockTime kPrerollTimeout = 30 * GST_SECOND;
// The longest a wait goes before it looks for an interruption again.
constexpr GstClockTime kWaitSlice = 20 * GST_MSECOND;
constexpr std::chrono::seconds kFailureMessageWait{2};
// decodebin's answers to "autoplug-select".
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;
constexpr std::int64_t kUnknownLength = std::numeric_limits<std::int64_t>::max();

bool InitialiseGStreamer() {
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] {
        GError* error = nullptr;
        initialised = gst_init_check(nullptr, nullptr, &error);
        GErrorRef failure(error);
        if (!initialised) {
            Trace("media", "GStreamer cannot start: %s", failure ? failure->message : "?");
        }
    });
    return initialised;
}

// What a GStreamer error means to a caller of the graph.
PipelineResult ResultForError(const GError* error) {
    if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
            case GST_STREAM_ERROR_TYPE_NOT_FOUND:
            case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            case GST_STREAM_ERROR_WRONG_TYPE:
            case GST_STREAM_ERROR_NOT_IMPLEMENTED:
                return PipelineCode::Unsupported;
            default:
                return PipelineCode::InvalidFormat;
        }
    }
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return PipelineResult::System(ERROR_FILE_NOT_FOUND);
            case GST_RESOURCE_ERROR_OPEN_READ:
            case GST_RESOURCE_ERROR_READ:
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return PipelineResult::System(ERROR_ACCESS_DENIED);
            default:
                return PipelineCode::NoAudioDevice;
        }
    }
    if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return PipelineCode::Unsupported;
    }
    return PipelineCode::Failed;
}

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

GstRef<GstBus> BusOf(GstElement* element) { return GstRef<GstBus>(gst_element_get_bus(element)); }

// Hands the scan's streaming threads to the checked pool; every message goes on to the bus.
GstBusSyncReply AdoptScanTask(GstBus*, GstMessage* message, gpointer pool) {
    AdoptTask(message, static_cast<GstTaskPool*>(pool));
    return GST_BUS_PASS;
}

bool HasKlass(GstElement* element, const char* klass) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klasses =
        factory != nullptr ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)
                           : nullptr;
    return klasses != nullptr && std::strstr(klasses, klass) != nullptr;
}

// The element upstream of an element with one sink pad, or null.
GstRef<GstElement> Upstream(GstElement* element) {
    GstRef<GstPad> sinkPad;
    GST_OBJECT_LOCK(element);
    if (element->numsinkpads == 1) sinkPad.reset(GST_PAD(gst_object_ref(element->sinkpads->data)));
    GST_OBJECT_UNLOCK(element);
    if (sinkPad == nullptr) return nullptr;
    GstRef<GstPad> peer(gst_pad_get_peer(sinkPad.get()));
    if (peer == nullptr || GST_IS_PROXY_PAD(peer.get())) return nullptr;
    return GstRef<GstElement>(gst_pad_get_parent_element(peer.get()));
}

// The graph's parser, or null.
GstRef<GstElement> FindParser(GstElement* pipeline) {
    GstRef<GstElement> parser;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (parser == nullptr && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (HasKlass(element, "Parser")) parser.reset(GST_ELEMENT(gst_object_ref(element)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return parser;
}

// How the graph parses the stream, from behind its type finder to its parser, as a
// description ("id3demux ! mpegaudioparse"): a scan made of the same elements is spared the
// search for them. Empty when the graph has no plain line of elements from one to the other.
std::string ParseChainOf(GstElement* pipeline) {
    std::string chain;
    for (GstRef<GstElement> element = FindParser(pipeline); element != nullptr;) {
        GstElementFactory* factory = gst_element_get_factory(element.get());
        std::string name = factory != nullptr ? GST_OBJECT_NAME(factory) : "";
        if (name == "typefind") return chain;
        if (name.empty()) return {};
        chain = chain.empty() ? name : name + " ! " + chain;
        element = Upstream(element.get());
    }
    return {};  // the line ends before a type finder
}

// Ends a scan of the length where it stands.
void StopDurationScan(GstRef<GstElement> scan) {
    if (scan == nullptr) return;
    gst_element_set_state(scan.get(), GST_STATE_NULL);
    gst_bus_set_sync_handler(BusOf(scan.get()).get(), nullptr, nullptr, nullptr);
}

}  // namespace

AudioPipeline::~AudioPipeline() { Close(); }

bool AudioPipeline::Interrupted() const {
    return aborted_.load() || Layer().waitAbortSignalReceived();
}

// Streams without a length in their headers (an MP3 without its encoder's tag) have no duration
// until they have been parsed to the end, so they are parsed once, without decoding, to learn it.
// The scan runs on its own threads from its start; null when it cannot be made.
GstRef<GstElement> AudioPipeline::StartDurationScan() {
    GError* error = nullptr;
    std::string description = "filesrc name=source ! " +
                              (scanChain_.empty() ? std::string("parsebin") : scanChain_) +
                              " ! fakesink sync=false";
    GstRef<GstElement> scan(gst_parse_launch(description.c_str(), &error));
    GErrorRef failure(error);
    if (scan == nullptr || failure != nullptr) return nullptr;
    g_object_set(GstRef<GstElement>(gst_bin_get_by_name(GST_BIN(scan.get()), "source")).get(),
                 "location", path_.c_str(), nullptr);
    gst_bus_set_sync_handler(BusOf(scan.get()).get(), AdoptScanTask, taskPool_, nullptr);
    gst_element_set_state(scan.get(), GST_STATE_PLAYING);
    return scan;
}

// Waits for the scan's end and releases it; the duration it found, or -1. A file that can be
// scanned is a file on storage, read to its end in moments, so a wait-abort signal meanwhile waits
// for it and then ends the playback the usual way, rather than failing the duration; only a
// streaming thread that cannot be started ends the wait early.
std::int64_t AudioPipeline::FinishDurationScan(GstRef<GstElement> scan) {
    if (scan == nullptr) return -1;
    gint64 duration = -1;
    {
        GstRef<GstBus> bus = BusOf(scan.get());
        GstMessageRef done;
        for (GstClockTime waited = 0; done == nullptr && waited < kPrerollTimeout;
             waited += kWaitSlice) {
            if (ThreadStartFailed(taskPool_)) break;
            done.reset(gst_bus_timed_pop_filtered(
                bus.get(), kWaitSlice,
                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        }
        if (done != nullptr && GST_MESSAGE_TYPE(done.get()) == GST_MESSAGE_EOS) {
            gst_element_query_duration(scan.get(), GST_FORMAT_TIME, &duration);
        }
    }
    StopDurationScan(std::move(scan));
    return duration;
}

void AudioPipeline::Close() {
    StopDurationScan(std::move(durationScan_));
    durationScanWanted_ = false;
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(BusOf(pipeline_.get()).get(), nullptr, nullptr, nullptr);
        pipeline_.reset();
    }
    sinkBin_.reset();
    entryBlock_ = 0;
    knownDuration_ = -1;
    ReleaseCheckedTaskPool(taskPool_);
    taskPool_ = nullptr;
    sourceFd_.reset();
    readOnce_ = false;
}

PipelineResult AudioPipeline::Open(const std::string& path) {
    if (!InitialiseGStreamer()) return PipelineCode::Failed;
    if (Interrupted()) return PipelineCode::Interrupted;
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
        failed_ = false;
        failure_ = PipelineCode::Done;
        entryReached_ = false;
        prerolled_ = false;
    }
    StreamSource source = OpenStreamSource(path, [this] { return Interrupted(); });
    if (source.result != PipelineCode::Done) return source.result;
    sourceFd_ = std::move(source.fd);
    readOnce_ = source.readOnce;
    taskPool_ = NewCheckedTaskPool();
    GstElement* sink = MakeAudioSinkBin();
    if (sink == nullptr) {
        Close();
        return PipelineCode::NoAudioDevice;
    }
    // Ours from here on; the pipeline takes a reference of its own.
    sinkBin_.reset(GST_ELEMENT(gst_object_ref_sink(sink)));
    path_ = path;
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    if (decoder == nullptr) {
        Trace("media", "no uridecodebin element: GStreamer's base plugins are missing");
        Close();
        return PipelineCode::Unsupported;
    }
    pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    gst_bin_add_many(GST_BIN(pipeline_.get()), decoder, sinkBin_.get(), nullptr);
    {
        std::lock_guard lock(mutex_);
        linkedStream_ = nullptr;
    }
    gainStageIn_.store(false);
    {
        std::lock_guard lock(shapeMutex_);
        convertersIn_ = false;
    }
    // For a stream that changes its form later, to one the sink does not take.
    gst_pad_add_probe(
        GstRef<GstPad>(gst_element_get_static_pad(sinkBin_.get(), "sink")).get(),
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH),
        reinterpret_cast<GstPadProbeCallback>(OnEntryQuery), this, nullptr);
    GstCaps* rawAudio = gst_caps_from_string("audio/x-raw");
    g_object_set(decoder, "uri", source.uri.c_str(), "caps", rawAudio, nullptr);
    gst_caps_unref(rawAudio);
    g_signal_connect(decoder, "autoplug-select", G_CALLBACK(SkipPicturesAndTexts), nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(OnDecodedStream), this);
    g_signal_connect(decoder, "pad-removed", G_CALLBACK(OnStreamGone), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(OnAllStreamsFound), this);
    g_signal_connect(decoder, "unknown-type", G_CALLBACK(OnStreamLeftOut), this);
    gst_bus_set_sync_handler(BusOf(pipeline_.get()).get(),
                             reinterpret_cast<GstBusSyncHandler>(OnBusMessage), this, nullptr);

    // The preroll stops at the sink bin's entry, before the stream's caps: by then the file is
    // known to decode to audio and its length can be asked, and the sink, open, has been given
    // nothing that a level set before Run should have changed. Run lets the stream on.
    entryBlock_ = gst_pad_add_probe(
        GstRef<GstPad>(SinkBinEntry(sinkBin_.get())).get(),
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER |
                                     GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                     GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        reinterpret_cast<GstPadProbeCallback>(OnEntryData), this, nullptr);
    PipelineResult result;
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        result = LastFailure();
    } else {
        result = WaitForEntry();
    }
    if (result != PipelineCode::Done) {
        Close();
        return result;
    }
    // A length the stream cannot tell yet is scanned for once the stream is on its way to the
    // sink (Run), or when it is asked for before; a stream read once cannot be read again.
    std::int64_t duration = -1;
    durationScanWanted_ = !QueryDuration(&duration) && !readOnce_;
    if (durationScanWanted_) scanChain_ = ParseChainOf(pipeline_.get());
    Trace("media", "rendered %s, %lld ns", path.c_str(), static_cast<long long>(duration));
    return PipelineCode::Done;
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

// Waits until the stream has reached the sink bin's entry, or has failed, or the graph has
// prerolled without it (a file without audio); in slices, so that an interruption or a
// streaming thread that could not be started ends it at once.
PipelineResult AudioPipeline::WaitForEntry() {
    std::unique_lock lock(mutex_);
    for (GstClockTime waited = 0;; waited += kWaitSlice) {
        if (Interrupted()) return PipelineCode::Interrupted;
        if (ThreadStartFailed(taskPool_)) return PipelineCode::NoThread;
        bool done = stateChanged_.wait_for(lock, std::chrono::nanoseconds(kWaitSlice), [this] {
            return entryReached_ || failed_ || prerolled_;
        });
        // A wait-abort signal can fail a source's read on its way; the failure is then the stop's.
        if (Interrupted()) return PipelineCode::Interrupted;
        if (failed_) return failure_;
        if (done) return PipelineCode::Done;
        if (waited >= kPrerollTimeout) return PipelineCode::NotRendered;
    }
}

int AudioPipeline::OnEntryData(GstPad*, GstPadProbeInfo* info, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0 &&
        GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START) {
        return GST_PAD_PROBE_PASS;
    }
    {
        std::lock_guard lock(self->mutex_);
        self->entryReached_ = true;
    }
    self->stateChanged_.notify_all();
    return GST_PAD_PROBE_OK;  // held here until Run removes the probe
}

void AudioPipeline::ReleaseEntry() {
    if (entryBlock_ == 0) return;
    gst_pad_remove_probe(GstRef<GstPad>(SinkBinEntry(sinkBin_.get())).get(), entryBlock_);
    entryBlock_ = 0;
}

// A failed state change can reach the caller before the error message that says why: an inner
// bin fails its change first and only then hands the message up to the pipeline's bus. So the
// message is given a moment to arrive before the failure is called unexplained.
PipelineResult AudioPipeline::LastFailure() {
    std::unique_lock lock(mutex_);
    if (!stateChanged_.wait_for(lock, kFailureMessageWait, [this] { return failed_; })) {
        return PipelineCode::NotRendered;
    }
    return failure_;
}

int AudioPipeline::OnBusMessage(GstBus*, GstMessage* message, void* data) {
    auto* self = static_cast<AudioPipeline*>(data);
    // A message the handler drops is the handler's to free; a kept one would hold its source,
    // and so the whole pipeline, alive for ever.
    GstMessageRef dropped(message);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STREAM_STATUS:
            AdoptTask(message, self->taskPool_);
            break;
        case GST_MESSAGE_EOS: {
            std::lock_guard lock(self->mutex_);
            self->ended_ = true;
            Trace("media", "end of stream");
            break;
        }
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->pipeline_.get())) {
                {
                    std::lock_guard lock(self->mutex_);
                    self->prerolled_ = true;
                }
                self->stateChanged_.notify_all();
            }
            break;
        case GST_MESSAGE_ERROR: {
            GError* parsed = nullptr;
            gchar* details = nullptr;
            gst_message_parse_error(message, &parsed, &details);
            GErrorRef error(parsed);
            GCharRef debug(details);
            {
                std::lock_guard lock(self->mutex_);
                if (!self->failed_) {
                    self->failed_ = true;
                    self->failure_ = ResultForError(error.get());
                }
                // A stream that fails while playing has ended where it stands.
                self->ended_ = true;
            }
            self->stateChanged_.notify_all();
            Trace("media", "error from %s: %s (%s)", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                  error->message, debug ? debug.get() : "");
            break;
        }
        default:
            break;
    }
    return GST_BUS_DROP;
}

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

PipelineResult AudioPipeline::Run() {
    if (pipeline_ == nullptr) return PipelineCode::Done;  // an empty graph has nothing to run
    GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    if (change != GST_STATE_CHANGE_FAILURE) ReleaseEntry();
    if (durationScanWanted_ && durationScan_ == nullptr) durationScan_ = StartDurationScan();
    switch (change) {
        case GST_STATE_CHANGE_FAILURE: {
            PipelineResult failure = LastFailure();
            return failure == PipelineCode::NotRendered ? PipelineCode::Failed : failure;
        }
        case GST_STATE_CHANGE_ASYNC:
            return PipelineCode::Changing;
        default:
            return PipelineCode::Done;
    }
}

PipelineResult AudioPipeline::Pause() {
    if (pipeline_ == nullptr) return PipelineCode::Done;
    GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
    if (change == GST_STATE_CHANGE_FAILURE) return PipelineCode::Failed;
    return change == GST_STATE_CHANGE_ASYNC ? PipelineCode::Changing : PipelineCode::Done;
}

PipelineResult AudioPipeline::Stop() {
    if (pipeline_ == nullptr) return PipelineCode::Done;
    if (gst_element_set_state(pipeline_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        return PipelineCode::Failed;
    }
    ReleaseEntry();  // the next run prerolls from the start, straight through
    std::lock_guard lock(mutex_);
    ended_ = false;
    return PipelineCode::Done;
}

PipelineResult AudioPipeline::State(DWORD timeoutMs, PipelineState* state) {
    if (pipeline_ == nullptr) {
        *state = PipelineState::Stopped;
        return PipelineCode::Done;
    }
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    GstClockTime timeout =
        timeoutMs == INFINITE ? GST_CLOCK_TIME_NONE : GstClockTime{timeoutMs} * GST_MSECOND;
    GstStateChangeReturn change =
        gst_element_get_state(pipeline_.get(), &current, &pending, timeout);
    switch (current) {
        case GST_STATE_PLAYING:
            *state = PipelineState::Running;
            break;
        case GST_STATE_PAUSED:
            *state = PipelineState::Paused;
            break;
        default:
            *state = PipelineState::Stopped;
            break;
    }
    if (change == GST_STATE_CHANGE_FAILURE) return PipelineCode::Failed;
    if (change == GST_STATE_CHANGE_ASYNC) {
        *state = PipelineState::Changing;
        return PipelineCode::Changing;
    }
    return PipelineCode::Done;
}

bool AudioPipeline::QueryDuration(std::int64_t* duration) {
    gint64 value = -1;
    if (pipeline_ == nullptr ||
        !gst_element_query_duration(pipeline_.get(), GST_FORMAT_TIME, &value) || value < 0) {
        return false;
    }
    *duration = value;
    return true;
}

PipelineResult AudioPipeline::Duration(std::int64_t* duration) {
    std::int64_t value = -1;
    if (QueryDuration(&value)) {
        knownDuration_ = value;
    } else if (durationScanWanted_) {
        if (durationScan_ == nullptr) durationScan_ = StartDurationScan();
        knownDuration_ = FinishDurationScan(std::move(durationScan_));
        Trace("media", "length scanned through \"%s\": %lld ns",
              scanChain_.empty() ? "parsebin" : scanChain_.c_str(),
              static_cast<long long>(knownDuration_));
        durationScanWanted_ = false;
    }
    if (knownDuration_ < 0 && readOnce_) {
        // A stream read once (a FIFO) that does not say how long it is cannot be scanned for
        // it: it lasts as long as it lasts, and its end is its duration.
        *duration = kUnknownLength;
        return PipelineCode::Done;
    }
    if (knownDuration_ < 0) return PipelineCode::Failed;
    *duration = knownDuration_;
    return PipelineCode::Done;
}

PipelineResult AudioPipeline::Position(std::int64_t* position) {
    if (pipeline_ == nullptr) return PipelineCode::Failed;
    gint64 value = -1;
    if (!gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &value) || value < 0) {
        GstState state = GST_STATE_NULL;
        gst_element_get_state(pipeline_.get(), &state, nullptr, 0);
        if (state != GST_STATE_READY) return PipelineCode::Failed;
        value = 0;  // not started yet
    }
    *position = value;
    return PipelineCode::Done;
}

bool AudioPipeline::Ended() {
    std::lock_guard lock(mutex_);
    return ended_;
}

PipelineResult AudioPipeline::SeekTo(std::int64_t position) {
    if (pipeline_ == nullptr) return PipelineCode::Failed;
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
    }
    if (!gst_element_seek_simple(
            pipeline_.get(), GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position)) {
        Trace("media", "seek to %lld ns refused", static_cast<long long>(position));
        return position == 0 && !readOnce_ ? StartAgain() : PipelineCode::Failed;
    }
    return PipelineCode::Done;
}

// The start of a file can always be reached again by reading it anew, also where a seek cannot
// get there (a chained Ogg whose demuxer fails on its way back to the first part): the graph
// goes back to READY and then to the state it was in.
PipelineResult AudioPipeline::StartAgain() {
    GstState state = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(pipeline_.get(), &state, &pending, 0);
    GstState target = pending != GST_STATE_VOID_PENDING ? pending : state;
    PipelineResult stopped = Stop();
    if (stopped != PipelineCode::Done) return stopped;
    {
        std::lock_guard lock(mutex_);
        failed_ = false;
        failure_ = PipelineCode::Done;
    }
    Trace("media", "the stream starts again from its beginning");
    if (target > GST_STATE_READY &&
        gst_element_set_state(pipeline_.get(), target) == GST_STATE_CHANGE_FAILURE) {
        return PipelineCode::Failed;
    }
    return PipelineCode::Done;
}

}  // namespace device::media
