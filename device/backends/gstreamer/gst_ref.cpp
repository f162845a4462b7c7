/*
 * Releases what the owning pointers hold, each kind through its library's matching call.
 */
#include "gst_ref.h"

#include <gst/gst.h>

namespace device::media {

// A unique_ptr skips this for null, which gst_object_unref does not accept.
void GstObjectUnref::operator()(void* object) const { gst_object_unref(object); }

void GstMessageUnref::operator()(GstMessage* message) const { gst_message_unref(message); }

void GErrorFree::operator()(GError* error) const { g_error_free(error); }

void GFree::operator()(void* memory) const { g_free(memory); }

}  // namespace device::media
