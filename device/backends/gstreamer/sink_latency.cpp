#include "sink_latency.h"

#include <gst/gst.h>

#include "support/trace.h"

namespace device::media {
namespace {

// True when the element has the property as a 64-bit integer still at its default.
bool AtDefault(GstElement* element, const char* name) {
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    if (property == nullptr || G_PARAM_SPEC_VALUE_TYPE(property) != G_TYPE_INT64) return false;
    gint64 value = 0;
    g_object_get(element, name, &value, nullptr);
    return value == G_PARAM_SPEC_INT64(property)->default_value;
}

void AskOne(GstElement* element) {
    // An audio sink with a ring buffer has both; fakesink and filesink have neither.
    if (!GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK) ||
        !AtDefault(element, "buffer-time") || !AtDefault(element, "latency-time")) {
        return;
    }
    g_object_set(element, "buffer-time", gint64{kPlayerBuffer}, "latency-time",
                 gint64{kPlayerPeriod}, nullptr);
    Trace("media", "%s asked for %lld ms in %lld ms periods", GST_OBJECT_NAME(element),
          static_cast<long long>(kPlayerBuffer / 1000),
          static_cast<long long>(kPlayerPeriod / 1000));
}

void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) { AskOne(element); }

}  // namespace

void AskPlayerLatency(GstElement* sinkBin) {
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(sinkBin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        AskOne(GST_ELEMENT(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    g_signal_connect(sinkBin, "deep-element-added", G_CALLBACK(OnElementAdded), nullptr);
}

}  // namespace device::media
