#include "duration_scan.h"

#include <gst/gst.h>

#include <cstring>
#include <utility>

#include "checked_task_pool.h"

namespace device::media {
namespace {

// A scan reads a file on storage to its end; it is given as long as a preroll.
constexpr GstClockTime kScanTimeout = 30 * GST_SECOND;
// The longest the wait for its end goes before it looks for a thread that could not start.
constexpr GstClockTime kWaitSlice = 20 * GST_MSECOND;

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

}  // namespace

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

std::string ScanChainOrSearch(const std::string& chain) {
    return chain.empty() ? std::string("parsebin") : chain;
}

GstRef<GstElement> StartDurationScan(const std::string& path, const std::string& chain,
                                     GstTaskPool* taskPool) {
    GError* error = nullptr;
    std::string description =
        "filesrc name=source ! " + ScanChainOrSearch(chain) + " ! fakesink sync=false";
    GstRef<GstElement> scan(gst_parse_launch(description.c_str(), &error));
    GErrorRef failure(error);
    if (scan == nullptr || failure != nullptr) return nullptr;
    g_object_set(GstRef<GstElement>(gst_bin_get_by_name(GST_BIN(scan.get()), "source")).get(),
                 "location", path.c_str(), nullptr);
    gst_bus_set_sync_handler(BusOf(scan.get()).get(), AdoptScanTask, taskPool, nullptr);
    gst_element_set_state(scan.get(), GST_STATE_PLAYING);
    return scan;
}

// A file that can be scanned is a file on storage, read to its end in moments, so a wait-abort
// signal meanwhile waits for it and then ends the playback the usual way, rather than failing the
// duration; only a streaming thread that cannot be started ends the wait early.
std::int64_t FinishDurationScan(GstRef<GstElement> scan, GstTaskPool* taskPool) {
    if (scan == nullptr) return -1;
    gint64 duration = -1;
    {
        GstRef<GstBus> bus = BusOf(scan.get());
        GstMessageRef done;
        for (GstClockTime waited = 0; done == nullptr && waited < kScanTimeout;
             waited += kWaitSlice) {
            if (ThreadStartFailed(taskPool)) break;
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

void StopDurationScan(GstRef<GstElement> scan) {
    if (scan == nullptr) return;
    gst_element_set_state(scan.get(), GST_STATE_NULL);
    gst_bus_set_sync_handler(BusOf(scan.get()).get(), nullptr, nullptr, nullptr);
}

}  // namespace device::media
