// What the GStreamer side of the graph reports, in its own terms: the filter graph says it to
// its callers as result codes (filter_graph.cpp), and nothing below the graph knows them.
#pragma once

#include "win_types.h"

namespace device::media {

enum class PipelineCode {
    Done,
    Changing,       // done, and the state change goes on by itself
    Interrupted,    // Abort, or a wait-abort signal
    NoThread,       // a streaming thread could not be started
    Unsupported,    // not audio, no decoder for it, or GStreamer's plugins are missing
    InvalidFormat,  // a stream its decoders cannot make sense of
    NoAudioDevice,  // the audio sink cannot be made or opened
    BadPath,        // a path that makes no URI
    SystemError,    // the platform's error code says why (systemError)
    NotRendered,    // failed without a word why, or not prerolled in time
    Failed,
};

class [[nodiscard]] PipelineResult {
  public:
    constexpr PipelineResult(PipelineCode code = PipelineCode::Done) : code_(code) {}
    static constexpr PipelineResult System(DWORD error) {
        PipelineResult result(PipelineCode::SystemError);
        result.systemError_ = error;
        return result;
    }

    constexpr PipelineCode code() const { return code_; }
    constexpr DWORD systemError() const { return systemError_; }
    friend constexpr bool operator==(PipelineResult, PipelineResult) = default;

  private:
    PipelineCode code_;
    DWORD systemError_ = 0;
};

}  // namespace device::media
