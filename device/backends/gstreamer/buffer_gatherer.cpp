#include "buffer_gatherer.h"

#include <gst/gst.h>

#include <mutex>

namespace device::media {
namespace {

struct BufferGatherer {
    GstElement parent;
    GstPad* sinkPad;
    GstPad* srcPad;
    GstBuffer* held;  // null, or what is gathered so far; touched by the streaming thread
    GstClockTime heldDuration;
};

struct BufferGathererClass {
    GstElementClass parentClass;
};

G_DEFINE_TYPE(BufferGatherer, buffer_gatherer, GST_TYPE_ELEMENT)

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

BufferGatherer* GathererOf(GstObject* parent) { return reinterpret_cast<BufferGatherer*>(parent); }

void DropHeld(BufferGatherer* self) {
    if (self->held != nullptr) gst_buffer_unref(self->held);
    self->held = nullptr;
    self->heldDuration = 0;
}

GstFlowReturn SendHeld(BufferGatherer* self) {
    if (self->held == nullptr) return GST_FLOW_OK;
    GstBuffer* gathered = self->held;
    GST_BUFFER_DURATION(gathered) = self->heldDuration;
    self->held = nullptr;
    self->heldDuration = 0;
    return gst_pad_push(self->srcPad, gathered);
}

GstFlowReturn Chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    BufferGatherer* self = GathererOf(parent);
    if (!GST_BUFFER_DURATION_IS_VALID(buffer) || GST_BUFFER_IS_DISCONT(buffer)) {
        GstFlowReturn sent = SendHeld(self);
        if (sent != GST_FLOW_OK) {
            gst_buffer_unref(buffer);
            return sent;
        }
        if (!GST_BUFFER_DURATION_IS_VALID(buffer)) return gst_pad_push(self->srcPad, buffer);
    }
    self->heldDuration += GST_BUFFER_DURATION(buffer);
    // The first buffer's time, flags and metadata stand for the gathered one; its duration
    // becomes the sum.
    if (self->held == nullptr) {
        self->held = buffer;
    } else {
        guint64 offsetEnd = GST_BUFFER_OFFSET_END(buffer);
        self->held = gst_buffer_append(self->held, buffer);
        GST_BUFFER_OFFSET_END(self->held) = offsetEnd;
    }
    if (self->heldDuration < kGatheredDuration) return GST_FLOW_OK;
    return SendHeld(self);
}

// GST_EVENT_IS_SERIALIZED mixes two enumerations, which C++20 deprecates.
bool Serialized(GstEvent* event) {
    return (static_cast<unsigned>(GST_EVENT_TYPE(event)) &
            static_cast<unsigned>(GST_EVENT_TYPE_SERIALIZED)) != 0;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    BufferGatherer* self = GathererOf(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        DropHeld(self);
    } else if (Serialized(event)) {
        // Held buffers that cannot be sent (the sink flushes or stops) are lost as they would
        // have been without the element; the event goes on all the same.
        SendHeld(self);
    }
    return gst_pad_event_default(pad, parent, event);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    GstStateChangeReturn result =
        GST_ELEMENT_CLASS(buffer_gatherer_parent_class)->change_state(element, transition);
    // The pads are inactive by now, so no streaming thread holds the element.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        DropHeld(reinterpret_cast<BufferGatherer*>(element));
    }
    return result;
}

void Finalize(GObject* object) {
    DropHeld(reinterpret_cast<BufferGatherer*>(object));
    G_OBJECT_CLASS(buffer_gatherer_parent_class)->finalize(object);
}

void buffer_gatherer_class_init(BufferGathererClass* klass) {
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Buffer gatherer", "Generic",
                                          "Gathers small buffers into large ones", "device");
    elementClass->change_state = ChangeState;
    G_OBJECT_CLASS(klass)->finalize = Finalize;
}

void buffer_gatherer_init(BufferGatherer* self) {
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, Chain);
    gst_pad_set_event_function(self->sinkPad, SinkEvent);
    // Caps and allocation are the sink's: the element takes what its sink takes.
    GST_PAD_SET_PROXY_CAPS(self->sinkPad);
    GST_PAD_SET_PROXY_ALLOCATION(self->sinkPad);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    GST_PAD_SET_PROXY_CAPS(self->srcPad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
    self->held = nullptr;
    self->heldDuration = 0;
}

}  // namespace

bool RegisterBufferGatherer() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        registered = gst_element_register(nullptr, kBufferGathererName, GST_RANK_NONE,
                                          buffer_gatherer_get_type());
    });
    return registered;
}

}  // namespace device::media
