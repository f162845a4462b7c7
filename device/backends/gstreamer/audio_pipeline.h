// The GStreamer side of the filter graph: a decoder for one file, whose first audio stream goes
// to the sink that DEVICE_AUDIO_SINK describes, through our own gain stage once a level asks
// for one, and through converters only where the sink does not take the stream as it is
// (gain_stage.h).
//
//   pipeline: uridecodebin (uri of the file, raw audio) ! sink bin:
//     [gain stage] ! [converters] ! $DEVICE_AUDIO_SINK (default: default_sink.h)
//
// A demuxer's queue in front of the decoder of a single stream is refilled in bursts
// (queue_refill.h).
//
// The end of the stream (or an error that ends it) is remembered when its message arrives, until
// the next seek or stop.
//
// Opening never waits beyond an interruption: Abort ends the wait for a FIFO's writer and the
// preroll at once, a wait-abort signal (kernel/wait_abort_signals.h) within a few tens of
// milliseconds. A streaming thread that cannot be started fails the preroll at once, as a
// lack of memory.
//
// The pipeline's states and positions are in audio_pipeline.cpp, the decoder's streams in
// decoded_streams.cpp, the bus's messages in pipeline_messages.cpp, the levels in
// pipeline_gains.cpp; a scan of a length the stream does not tell is duration_scan.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "channel_gain.h"
#include "gst_ref.h"
#include "kernel/unique_fd.h"
#include "pipeline_result.h"
#include "queue_refill.h"
#include "win_types.h"

typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;
typedef struct _GstTaskPool GstTaskPool;

namespace device::media {

enum class PipelineState { Stopped, Paused, Running, Changing };

class AudioPipeline {
  public:
    AudioPipeline();
    ~AudioPipeline();
    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    // Builds the pipeline for a Linux path and prerolls it up to the sink's entry, so that it
    // is known to play and its duration is known, with the sink open; Run lets the stream on
    // to the sink, through the gain stage if a level asked for one by then. Done, Interrupted,
    // or the failure; on failure nothing is kept.
    PipelineResult Open(const std::string& path);
    // Makes an Open in progress, and every later one, give up (Interrupted), at once: its waits
    // are woken. Any thread may call it.
    void Abort();
    bool Opened() const { return pipeline_ != nullptr; }

    // Changing when the new state is still being reached.
    PipelineResult Run();
    PipelineResult Pause();
    PipelineResult Stop();
    PipelineResult State(DWORD timeoutMs, PipelineState* state);

    // Times in nanoseconds. A FIFO whose stream does not tell its length has the largest
    // duration there is, which its end then stands for.
    PipelineResult Duration(std::int64_t* duration);
    PipelineResult Position(std::int64_t* position);
    bool Ended();
    // Done, or the failure of a stream that the sink refused while it played (an error of the
    // sink, or a form it did not take); a start again from the beginning forgets it.
    PipelineResult Failure();
    PipelineResult SeekTo(std::int64_t position);

    void SetGains(const ChannelGains& gains);

  private:
    static int OnBusMessage(GstBus* bus, GstMessage* message, void* self);
    static int OnEntrySamples(GstPad* pad, GstPadProbeInfo* info, void* self);
    static int OnSamples(GstPad* pad, GstPadProbeInfo* info, void* self);
    static void OnDecodedStream(GstElement* decoder, GstPad* pad, void* self);
    static void OnStreamGone(GstElement* decoder, GstPad* pad, void* self);
    static void OnAllStreamsFound(GstElement* decoder, void* self);
    static void OnStreamLeftOut(GstElement* decoder, GstPad* pad, GstCaps* caps, void* self);
    static int OnEntryQuery(GstPad* pad, GstPadProbeInfo* info, void* self);
    static int OnEntryIdle(GstPad* pad, GstPadProbeInfo* info, void* self);
    static int OnEntryData(GstPad* pad, GstPadProbeInfo* info, void* self);
    void ConnectDecoder(GstElement* decoder);
    void ConvertUnlessTaken(GstCaps* caps);
    PipelineResult WaitForEntry();
    PipelineResult StartAgain();
    bool QueryDuration(std::int64_t* duration);
    void ReleaseEntry();
    void Close();
    PipelineResult LastFailure();
    ChannelGains Gains() const;
    bool Interrupted() const;

    GstRef<GstElement> pipeline_;
    GstRef<GstElement> sinkBin_;            // the pipeline's audio sink, our reference
    std::atomic<bool> gainProbeIn_{false};  // the gains' probe on the entry
    std::atomic<bool> gainStageIn_{false};  // put in, or on its way in
    // Held while a stage joins the sink bin: the converters join from the thread that streams,
    // the gain stage from the caller's thread or from the one that streams.
    std::mutex shapeMutex_;
    bool convertersIn_ = false;     // guarded by shapeMutex_
    unsigned long entryBlock_ = 0;  // the probe that holds the first preroll at the entry
    // The streaming threads of the pipeline and its scan; read by the bus's handler on a
    // streaming thread, which the pipeline's end stops before the pool goes.
    std::atomic<GstTaskPool*> taskPool_{nullptr};
    QueueRefills refills_;   // the demuxer's queue in front of the decoder, refilled in bursts
    UniqueFd sourceFd_;      // a FIFO being read, closed with the pipeline
    bool readOnce_ = false;  // the source cannot be read again from its start
    std::atomic<bool> aborted_{false};
    UniqueFd abortWake_;               // readable once aborted, for the wait for a writer
    std::string path_;                 // the file, for a scan of its length
    std::string scanChain_;            // the graph's parsing elements, for the scan
    GstRef<GstElement> durationScan_;  // a scan of the file's length under way
    bool durationScanWanted_ = false;  // the stream could not tell its length at the preroll
    std::int64_t knownDuration_ = -1;  // the last answer, for when a stream cannot answer
    std::mutex mutex_;                 // guards the fields below, written by GStreamer's threads
    std::condition_variable stateChanged_;  // a failure, the entry reached, or the preroll done
    GstPad* linkedStream_ = nullptr;  // the decoder's pad that feeds the sink bin, for identity
    bool ended_ = false;
    bool entryReached_ = false;
    bool prerolled_ = false;
    bool failed_ = false;
    bool refused_ = false;  // the failure is the sink's refusal of the stream
    PipelineResult failure_;
    std::mutex layoutMutex_;    // guards the two layouts, which the streaming thread learns
    SampleLayout entryLayout_;  // of the samples entering the sink bin
    SampleLayout stageLayout_;  // of the gain stage's samples
    std::atomic<float> leftGain_{1.0f};
    std::atomic<float> rightGain_{1.0f};
    std::atomic<float> otherGain_{1.0f};
};

}  // namespace device::media
