// What the pipeline's bus says: its streaming threads, the end of the stream, the preroll done,
// and errors, which a caller of the graph gets in its own terms.
#include <gst/gst.h>

#include <chrono>
#include <mutex>

#include "audio_pipeline.h"
#include "checked_task_pool.h"
#include "support/trace.h"
#include "win_error.h"

namespace device::media {
namespace {

constexpr std::chrono::seconds kFailureMessageWait{2};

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

// Whether the error is the sink's refusal of the stream: an error of an element of the sink bin,
// or a stream that stopped because what it sent was not taken (not negotiated), wherever the
// thread that sent it reports it. Other errors while playing (a demuxer that fails on its way
// back to the start of a chained file) end the stream where it stands, as its end does.
bool IsRefusal(GstMessage* message, GstElement* sinkBin) {
    if (gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(sinkBin))) return true;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    gint flow = GST_FLOW_OK;
    return details != nullptr && gst_structure_get_int(details, "flow-return", &flow) &&
           flow == GST_FLOW_NOT_NEGOTIATED;
}

}  // namespace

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
        case GST_MESSAGE_STATE_CHANGED: {
            // A queue that stops no longer drains: a demuxer that waits for it goes on.
            GstState state = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            if (state <= GST_STATE_READY) self->refills_.WakeAll();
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
            bool refused = IsRefusal(message, self->sinkBin_.get());
            {
                std::lock_guard lock(self->mutex_);
                if (!self->failed_) {
                    self->failed_ = true;
                    self->failure_ = ResultForError(error.get());
                }
                if (refused) self->refused_ = true;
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

}  // namespace device::media
