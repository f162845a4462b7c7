// An element that gathers the decoder's small buffers into large ones on their way to the sink.
//
// A sink that plays in real time wakes once for every buffer it is given: a decoder's 20-40 ms
// buffers make 25-50 wake-ups a second, where a player that nobody plays along with needs a few.
// The element holds buffers until they last kGatheredDuration together, then sends them on as
// one (their memories side by side, not copied, up to the sixteen a buffer holds; GStreamer
// joins more into one), stamped with the first one's time. Whatever
// it holds goes on before every event that is ordered with the stream (caps, segment, the end
// of the stream), before a buffer that does not follow on (a discontinuity), and at once for a
// buffer whose duration is not known; a flush, or a stop, drops it.
#pragma once

#include <cstdint>

typedef struct _GstElement GstElement;

namespace device::media {

inline constexpr std::uint64_t kGatheredDuration = 500'000'000;  // ns

// Registers the element's factory, once; its name for descriptions is kBufferGathererName.
bool RegisterBufferGatherer();
inline constexpr const char* kBufferGathererName = "devicebuffergatherer";

}  // namespace device::media
