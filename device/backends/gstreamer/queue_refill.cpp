#include "queue_refill.h"

#include <gst/gst.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "gst_ref.h"

namespace device::media {

struct QueueRefills::Shared {
    std::mutex mutex;
    std::condition_variable drained;  // a queue drained, flushed, stopped, or got a second stream
};

namespace {

using Shared = QueueRefills::Shared;

// One stream of a queue: packets put in by the demuxer and taken out for the decoder since the
// last flush. Owned by the probes on the demuxer's pad and on the queue's pad.
struct Stream {
    std::shared_ptr<Shared> shared;
    GstRef<GstPad> queueInput;  // the queue's pad the demuxer feeds
    unsigned in = 0;            // guarded by shared->mutex, as the two below
    unsigned out = 0;
    bool flushing = false;
};

void DeleteStream(gpointer stream) {
    auto* owner = static_cast<std::shared_ptr<Stream>*>(stream);
    delete owner;
}

void DeleteShared(gpointer shared, GClosure*) {
    delete static_cast<std::shared_ptr<Shared>*>(shared);
}

bool IsFlushing(GstPad* pad) {
    GST_OBJECT_LOCK(pad);
    bool flushing = GST_PAD_IS_FLUSHING(pad);
    GST_OBJECT_UNLOCK(pad);
    return flushing;
}

// Whether the queue that the pad belongs to holds this one stream only.
bool QueueOfOneStream(GstPad* pad) {
    GstRef<GstElement> queue(gst_pad_get_parent_element(pad));
    if (queue == nullptr) return false;
    GST_OBJECT_LOCK(queue.get());
    bool one = queue->numsinkpads == 1;
    GST_OBJECT_UNLOCK(queue.get());
    return one;
}

// On the demuxer's pad, in the demuxer's thread.
GstPadProbeReturn OnPacketIn(GstPad*, GstPadProbeInfo* info, gpointer data) {
    Stream& stream = **static_cast<std::shared_ptr<Stream>*>(data);
    std::unique_lock lock(stream.shared->mutex);
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) != 0) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START) {
            stream.flushing = true;
            stream.shared->drained.notify_all();
        } else {
            stream.flushing = false;
            stream.in = 0;
            stream.out = 0;
        }
        return GST_PAD_PROBE_OK;
    }
    if (stream.in - stream.out >= kRefillHigh) {
        stream.shared->drained.wait(lock, [&stream] {
            return stream.in - stream.out <= kRefillLow || stream.flushing ||
                   IsFlushing(stream.queueInput.get()) ||
                   !QueueOfOneStream(stream.queueInput.get());
        });
    }
    ++stream.in;
    return GST_PAD_PROBE_OK;
}

// On the queue's pad towards the decoder, in the queue's thread.
GstPadProbeReturn OnPacketOut(GstPad*, GstPadProbeInfo*, gpointer data) {
    Stream& stream = **static_cast<std::shared_ptr<Stream>*>(data);
    std::lock_guard lock(stream.shared->mutex);
    if (stream.out < stream.in) ++stream.out;
    if (stream.in - stream.out <= kRefillLow) stream.shared->drained.notify_all();
    return GST_PAD_PROBE_OK;
}

// The queue's input pad is linked to the demuxer: both ends of the stream are known now.
void OnQueueInputLinked(GstPad* queueInput, GstPad* demuxerPad, gpointer data) {
    auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
    GstRef<GstElement> queue(gst_pad_get_parent_element(queueInput));
    if (queue == nullptr) return;
    // The queue names its pads for a stream alike: sink_N feeds src_N.
    std::string name = GST_PAD_NAME(queueInput);
    GstRef<GstPad> queueOutput(
        gst_element_get_static_pad(queue.get(), ("src" + name.substr(4)).c_str()));
    if (queueOutput == nullptr) return;
    auto stream = std::make_shared<Stream>();
    stream->shared = shared;
    stream->queueInput.reset(GST_PAD(gst_object_ref(queueInput)));
    gst_pad_add_probe(
        demuxerPad,
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        OnPacketIn, new std::shared_ptr<Stream>(stream), DeleteStream);
    gst_pad_add_probe(queueOutput.get(), GST_PAD_PROBE_TYPE_BUFFER, OnPacketOut,
                      new std::shared_ptr<Stream>(stream), DeleteStream);
}

void OnQueuePadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
    {
        // A second stream ends the refill of the first.
        std::lock_guard lock(shared->mutex);
        shared->drained.notify_all();
    }
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK) return;
    g_signal_connect_data(pad, "linked", G_CALLBACK(OnQueueInputLinked),
                          new std::shared_ptr<Shared>(shared), DeleteShared, GConnectFlags{});
}

bool IsMadeBy(GstElement* element, const char* factoryName) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), factoryName) == 0;
}

void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    if (IsMadeBy(element, "decodebin")) {
        g_object_set(element, "max-size-buffers", kQueuePackets, nullptr);
    } else if (IsMadeBy(element, "multiqueue")) {
        auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
        g_signal_connect_data(element, "pad-added", G_CALLBACK(OnQueuePadAdded),
                              new std::shared_ptr<Shared>(shared), DeleteShared, GConnectFlags{});
    }
}

}  // namespace

QueueRefills::QueueRefills() : shared_(std::make_shared<Shared>()) {}

QueueRefills::~QueueRefills() = default;

void QueueRefills::Watch(GstElement* pipeline) {
    g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(OnElementAdded),
                          new std::shared_ptr<Shared>(shared_), DeleteShared, GConnectFlags{});
}

void QueueRefills::WakeAll() {
    std::lock_guard lock(shared_->mutex);
    shared_->drained.notify_all();
}

}  // namespace device::media
