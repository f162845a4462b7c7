// Owned GStreamer references: the reference goes with its owner, on every path, so that no
// function that takes one has to give it back by hand. Free of GStreamer's headers, so that
// the graph's own headers can hold them.
#pragma once

#include <memory>

typedef struct _GstMessage GstMessage;
typedef struct _GError GError;

namespace device::media {

struct GstObjectUnref {
    void operator()(void* object) const;  // gst_object_unref
};
struct GstMessageUnref {
    void operator()(GstMessage* message) const;
};
struct GErrorFree {
    void operator()(GError* error) const;
};
struct GFree {
    void operator()(void* memory) const;  // g_free
};

// A reference to a GstObject (an element, bin, pad, bus, task pool, ...).
template <typename T>
using GstRef = std::unique_ptr<T, GstObjectUnref>;
using GstMessageRef = std::unique_ptr<GstMessage, GstMessageUnref>;
using GErrorRef = std::unique_ptr<GError, GErrorFree>;
using GCharRef = std::unique_ptr<char, GFree>;

}  // namespace device::media
