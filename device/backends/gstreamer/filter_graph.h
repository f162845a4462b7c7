// The filter graph manager: one object that answers IGraphBuilder, IMediaControl, IBasicAudio
// and IMediaSeeking, over an AudioPipeline.
//
// Positions and durations are in 100 ns units. Once the end of the media has arrived, the
// current position is the duration last handed out by GetDuration, exactly, until the next
// seek; before it, the position stays below that duration. (What GStreamer itself reports at the
// end differs from the duration by microseconds to milliseconds, depending on the format.)
//
// While the object exists, SIGINT and SIGTERM end the process's waits instead of the process
// (kernel/wait_abort_signals.h), so a player stops its graph and releases it the usual way; a
// RenderFile that such a signal or Abort interrupts returns E_ABORT.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_pipeline.h"
#include "win_dshow.h"

namespace device::media {

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IBasicAudio,
                          public IMediaSeeking {
  public:
    FilterGraph();
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override;
    HRESULT STDMETHODCALLTYPE Abort() override;

    HRESULT STDMETHODCALLTYPE Run() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) override;

    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override;
    HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) override;
    HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) override;

    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;

  private:
    std::atomic<ULONG> references_{1};
    AudioPipeline pipeline_;
    LONG volume_ = 0;
    LONG balance_ = 0;
    LONGLONG duration_ = -1;  // the last duration handed out, in 100 ns units
};

}  // namespace device::media
