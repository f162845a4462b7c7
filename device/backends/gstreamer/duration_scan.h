// A scan of a file's length: streams without a length in their headers (an MP3 without its
// encoder's tag) have no duration until they have been parsed to the end, so they are parsed
// once, without decoding, to learn it. The scan runs on its own threads, which it hands to the
// graph's checked task pool (checked_task_pool.h).
#pragma once

#include <cstdint>
#include <string>

#include "gst_ref.h"

typedef struct _GstElement GstElement;
typedef struct _GstTaskPool GstTaskPool;

namespace device::media {

// How the graph parses the stream, from behind its type finder to its parser, as a
// description ("id3demux ! mpegaudioparse"): a scan made of the same elements is spared the
// search for them. Empty when the graph has no plain line of elements from one to the other.
std::string ParseChainOf(GstElement* pipeline);
// The description the scan parses with: the chain, or parsebin for an empty one.
std::string ScanChainOrSearch(const std::string& chain);
// Starts a scan of the file through the chain; null when it cannot be made.
GstRef<GstElement> StartDurationScan(const std::string& path, const std::string& chain,
                                     GstTaskPool* taskPool);
// Waits for the scan's end and releases it; the duration it found, or -1.
std::int64_t FinishDurationScan(GstRef<GstElement> scan, GstTaskPool* taskPool);
// Ends a scan of the length where it stands.
void StopDurationScan(GstRef<GstElement> scan);

}  // namespace device::media
