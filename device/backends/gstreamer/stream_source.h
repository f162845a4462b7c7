// Where a pipeline reads a file from.
//
// A file is read by its file URI, except a FIFO: opening one for reading blocks until a writer
// comes, and reading it through a file source blocks where nothing can cut the wait short. So
// a FIFO is opened without blocking and waited on in short slices (and on a wake-up) until a writer
// has sent something (or come and gone), and the pipeline then reads that descriptor (fd://). Such
// a stream can be read once only: it cannot be prerolled twice, scanned, or sought.
#pragma once

#include <functional>
#include <string>

#include "kernel/unique_fd.h"
#include "pipeline_result.h"

namespace device::media {

struct StreamSource {
    PipelineResult result;  // Done, Interrupted, or why the file cannot be read
    std::string uri;
    UniqueFd fd;            // the FIFO's descriptor, for the pipeline to hold while it reads it
    bool readOnce = false;  // a FIFO
};

// Waits only for a FIFO's writer, and gives up (Interrupted) as soon as `interrupted` says so;
// it looks again at once when `wake` (a descriptor, or -1) becomes readable.
StreamSource OpenStreamSource(const std::string& path, const std::function<bool()>& interrupted,
                              int wake);

}  // namespace device::media
