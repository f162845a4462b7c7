#include "stream_source.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "gst_ref.h"
#include "support/error_map.h"
#include "support/trace.h"

namespace device::media {
namespace {

// How long a wait for a FIFO's writer goes before it looks for an interruption again.
constexpr int kSliceMilliseconds = 20;

PipelineResult ResultFromErrno(int error) { return PipelineResult::System(ErrorFromErrno(error)); }

StreamSource OpenFifo(const std::string& path, const std::function<bool()>& interrupted, int wake) {
    StreamSource source;
    source.readOnce = true;
    // Without O_NONBLOCK the open itself would wait for a writer, beyond any interruption.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        source.result = ResultFromErrno(errno);
        return source;
    }
    Trace("media", "waiting for a writer of %s", path.c_str());
    // Until a writer has come, poll reports nothing; then data, or the hang-up of a writer gone.
    for (;;) {
        if (interrupted()) {
            source.result = PipelineCode::Interrupted;
            return source;
        }
        pollfd ready[2] = {{fd.get(), POLLIN, 0}, {wake, POLLIN, 0}};
        int got = poll(ready, wake >= 0 ? 2 : 1, kSliceMilliseconds);
        if (got > 0 && ready[0].revents != 0) break;
        if (got < 0 && errno != EINTR) {
            source.result = ResultFromErrno(errno);
            return source;
        }
    }
    // From here on reads may block: the source polls before it reads, and a stop unblocks that.
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    source.uri = "fd://" + std::to_string(fd.get());
    source.fd = std::move(fd);
    return source;
}

}  // namespace

StreamSource OpenStreamSource(const std::string& path, const std::function<bool()>& interrupted,
                              int wake) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
        return OpenFifo(path, interrupted, wake);
    StreamSource source;
    GError* error = nullptr;
    GCharRef uri(gst_filename_to_uri(path.c_str(), &error));
    GErrorRef failure(error);
    if (uri == nullptr) {
        Trace("media", "no URI for %s: %s", path.c_str(), failure ? failure->message : "?");
        source.result = PipelineCode::BadPath;
        return source;
    }
    source.uri = uri.get();
    return source;
}

}  // namespace device::media
