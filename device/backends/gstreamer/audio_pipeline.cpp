#include "audio_pipeline.h"

#include <gst/gst.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "checked_task_pool.h"
#include "duration_scan.h"
#include "gain_stage.h"
#include "module_layer.h"
#include "stream_source.h"
#include "support/trace.h"

namespace device::media {
namespace {

constexpr GstClockTime kPrerollTimeout = 30 * GST_SECOND;
// The longest a wait goes before it looks for an interruption again.
constexpr GstClockTime kWaitSlice = 20 * GST_MSECOND;
constexpr std::int64_t kUnknownLength = std::numeric_limits<std::int64_t>::max();

// GStreamer's and its plugins' own warnings (a chained Ogg's demuxer warns once per round of
// an endless playback) are the layer's diagnostics: they go to the trace, never to the
// terminal, where only the program speaks. Informational and debug messages are dropped as
// GLib drops them by default.
void TraceLibraryMessage(const gchar* domain, GLogLevelFlags level, const gchar* message,
                         gpointer) {
    if ((level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) != 0) return;
    const char* kind = (level & G_LOG_LEVEL_ERROR) != 0      ? "error"
                       : (level & G_LOG_LEVEL_CRITICAL) != 0 ? "critical"
                       : (level & G_LOG_LEVEL_WARNING) != 0  ? "warning"
                                                             : "message";
    Trace("media", "%s %s: %s", domain != nullptr ? domain : "GLib", kind,
          message != nullptr ? message : "");
}

bool InitialiseGStreamer() {
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] {
        g_log_set_default_handler(TraceLibraryMessage, nullptr);
        GError* error = nullptr;
        initialised = gst_init_check(nullptr, nullptr, &error);
        GErrorRef failure(error);
        if (!initialised) {
            Trace("media", "GStreamer cannot start: %s", failure ? failure->message : "?");
        }
    });
    return initialised;
}

}  // namespace

AudioPipeline::AudioPipeline() : abortWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!abortWake_.valid()) Trace("media", "no abort wake-up: an abort is seen within a slice");
}

AudioPipeline::~AudioPipeline() { Close(); }

void AudioPipeline::Abort() {
    aborted_.store(true);
    if (abortWake_.valid()) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(abortWake_.get(), &one, sizeof one);
    }
    // A waiter between its look at the flag and its sleep holds the mutex: taking it orders the
    // wake-up after the sleep.
    { std::lock_guard lock(mutex_); }
    stateChanged_.notify_all();
}

bool AudioPipeline::Interrupted() const {
    return aborted_.load() || Layer().waitAbortSignalReceived();
}

void AudioPipeline::Close() {
    StopDurationScan(std::move(durationScan_));
    durationScanWanted_ = false;
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(GstRef<GstBus>(gst_element_get_bus(pipeline_.get())).get(),
                                 nullptr, nullptr, nullptr);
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
        refused_ = false;
        failure_ = PipelineCode::Done;
        entryReached_ = false;
        prerolled_ = false;
    }
    StreamSource source = OpenStreamSource(
        path, [this] { return Interrupted(); }, abortWake_.get());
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
    refills_.Watch(pipeline_.get());
    gst_bin_add_many(GST_BIN(pipeline_.get()), decoder, sinkBin_.get(), nullptr);
    {
        std::lock_guard lock(mutex_);
        linkedStream_ = nullptr;
    }
    gainProbeIn_.store(false);
    gainStageIn_.store(false);
    {
        std::lock_guard lock(layoutMutex_);
        entryLayout_ = SampleLayout{};
        stageLayout_ = SampleLayout{};
    }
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
    ConnectDecoder(decoder);
    gst_bus_set_sync_handler(GstRef<GstBus>(gst_element_get_bus(pipeline_.get())).get(),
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

// Waits until the stream has reached the sink bin's entry, or has failed, or the graph has
// prerolled without it (a file without audio); in slices, so that an interruption or a
// streaming thread that could not be started ends it at once.
PipelineResult AudioPipeline::WaitForEntry() {
    std::unique_lock lock(mutex_);
    for (GstClockTime waited = 0;; waited += kWaitSlice) {
        if (Interrupted()) return PipelineCode::Interrupted;
        if (ThreadStartFailed(taskPool_)) return PipelineCode::NoThread;
        bool done = stateChanged_.wait_for(lock, std::chrono::nanoseconds(kWaitSlice), [this] {
            return entryReached_ || failed_ || prerolled_ || aborted_.load();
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

PipelineResult AudioPipeline::Run() {
    if (pipeline_ == nullptr) return PipelineCode::Done;  // an empty graph has nothing to run
    GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    if (change != GST_STATE_CHANGE_FAILURE) ReleaseEntry();
    if (durationScanWanted_ && durationScan_ == nullptr)
        durationScan_ = StartDurationScan(path_, scanChain_, taskPool_);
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
        if (durationScan_ == nullptr)
            durationScan_ = StartDurationScan(path_, scanChain_, taskPool_);
        knownDuration_ = FinishDurationScan(std::move(durationScan_), taskPool_);
        Trace("media", "length scanned through \"%s\": %lld ns",
              ScanChainOrSearch(scanChain_).c_str(), static_cast<long long>(knownDuration_));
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

PipelineResult AudioPipeline::Failure() {
    std::lock_guard lock(mutex_);
    return refused_ ? failure_ : PipelineCode::Done;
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
        refused_ = false;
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
