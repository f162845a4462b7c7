/*
 * Answers the COM interfaces of a filter graph by passing each call to one AudioPipeline and
 * translating what comes back: pipeline codes into HRESULTs, nanoseconds into 100 ns units, volume
 * and balance into gains. RenderFile opens the pipeline; until it is opened, the level, duration
 * and position methods answer E_NOTIMPL. Volume and balance are kept here because a change of
 * either needs both to work out the gains. The last duration handed out is kept too, and it ties
 * GetDuration, GetCurrentPosition and SetPositions together: it is the position at the end and the
 * upper limit of a seek.
 */
#include "filter_graph.h"

#include <new>

#include "filter_graph_factory.h"
#include "module_layer.h"
#include "support/trace.h"

namespace device::media {
namespace {

// Levels are in hundredths of a decibel, so -10000 is 100 dB down, and 0 is the loudest volume
// accepted.
constexpr LONG kSilence = -10000;
constexpr LONG kFullBalance = 10000;
constexpr LONGLONG kNanosecondsPerUnit = 100;

// What the pipeline's word means to a caller of the graph.
HRESULT ResultOf(PipelineResult result) {
    // There is no default case, so a compiler can point out a code added later without a result;
    // the return behind the switch takes values outside the enumeration.
    switch (result.code()) {
        case PipelineCode::Done:
            return S_OK;
        case PipelineCode::Changing:
            // S_FALSE still passes SUCCEEDED, so only a comparison with S_OK, as in RenderFile,
            // tells it from a finished call.
            return S_FALSE;
        case PipelineCode::Interrupted:
            return E_ABORT;
        case PipelineCode::NoThread:
            return E_OUTOFMEMORY;
        case PipelineCode::Unsupported:
            return VFW_E_UNSUPPORTED_STREAM;
        case PipelineCode::InvalidFormat:
            return VFW_E_INVALID_FILE_FORMAT;
        case PipelineCode::NoAudioDevice:
            return VFW_E_NO_AUDIO_HARDWARE;
        case PipelineCode::BadPath:
            return E_INVALIDARG;
        case PipelineCode::SystemError:
            return HRESULT_FROM_WIN32(result.systemError());
        case PipelineCode::NotRendered:
            return VFW_E_CANNOT_RENDER;
        case PipelineCode::Failed:
            return E_FAIL;
    }
    return E_FAIL;
}

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
    // The new graph starts with one reference, held by this function. QueryInterface adds the
    // caller's, and the Release below drops ours, which deletes the graph when the interface was
    // refused.
    auto* graph = new (std::nothrow) FilterGraph();
    if (graph == nullptr) return E_OUTOFMEMORY;
    HRESULT result = graph->QueryInterface(iid, object);
    graph->Release();
    return result;
}

FilterGraph::FilterGraph() { Layer().armWaitAbortSignals(); }

FilterGraph::~FilterGraph() { Layer().disarmWaitAbortSignals(); }

HRESULT FilterGraph::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // Each of the four bases brings its own IUnknown. COM identity needs the same pointer for
    // every request for IUnknown, so the IGraphBuilder one always stands for it.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IGraphBuilder)) {
        *object = static_cast<IGraphBuilder*>(this);
    } else if (IsEqualGUID(iid, IID_IMediaControl)) {
        *object = static_cast<IMediaControl*>(this);
    } else if (IsEqualGUID(iid, IID_IBasicAudio)) {
        *object = static_cast<IBasicAudio*>(this);
    } else if (IsEqualGUID(iid, IID_IMediaSeeking)) {
        *object = static_cast<IMediaSeeking*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG FilterGraph::AddRef() { return ++references_; }

ULONG FilterGraph::Release() {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
    if (file == nullptr) return E_POINTER;
    if (playList != nullptr) return E_INVALIDARG;
    // A graph renders one file in its life; a second RenderFile on an opened pipeline is refused
    // before the path is even translated.
    if (pipeline_.Opened()) return VFW_E_WRONG_STATE;
    auto path = Layer().linuxPathFromDevicePath(file);
    if (!path) return HRESULT_FROM_WIN32(Layer().getLastError());
    HRESULT result = ResultOf(pipeline_.Open(*path));
    if (result == E_ABORT) {
        Trace("media", "render of %s given up", path->c_str());
        return result;
    }
    if (result != S_OK) {
        Trace("media", "cannot render %s: result 0x%08X", path->c_str(),
              static_cast<unsigned>(result));
        return result;
    }
    pipeline_.SetGains(GainsForLevels(volume_, balance_));
    return S_OK;
}

HRESULT FilterGraph::Abort() {
    pipeline_.Abort();
    return S_OK;
}

HRESULT FilterGraph::Run() {
    HRESULT result = ResultOf(pipeline_.Run());
    Trace("media", "run: result %d", static_cast<int>(result));
    return result;
}

HRESULT FilterGraph::Pause() { return ResultOf(pipeline_.Pause()); }

HRESULT FilterGraph::Stop() {
    Trace("media", "stop");
    return ResultOf(pipeline_.Stop());
}

// A graph whose sink refused the stream while it played says so here, in whatever state it
// is left.
HRESULT FilterGraph::GetState(LONG timeoutMs, OAFilterState* state) {
    if (state == nullptr) return E_POINTER;
    if (pipeline_.Opened()) {
        // A recorded failure is answered before State is asked, so the caller does not spend its
        // timeout on a graph that has already failed.
        PipelineResult failure = pipeline_.Failure();
        if (failure != PipelineCode::Done) {
            *state = State_Stopped;
            return ResultOf(failure);
        }
    }
    PipelineState now = PipelineState::Stopped;
    // A timeout of -1 turns into 0xFFFFFFFF here, the DWORD value of INFINITE.
    PipelineResult result = pipeline_.State(static_cast<DWORD>(timeoutMs), &now);
    switch (now) {
        case PipelineState::Running:
            *state = State_Running;
            break;
        case PipelineState::Paused:
        case PipelineState::Changing:
            *state = State_Paused;
            break;
        default:
            *state = State_Stopped;
            break;
    }
    // A stream at its end has nothing left to fail: a chained file's demuxer fails its state on
    // the way into a part it has not linked yet, and the graph starts it again.
    if (result == PipelineCode::Failed && pipeline_.Ended()) return S_OK;
    // A change still under way is reported as paused with this code, not with the S_FALSE that
    // ResultOf would give.
    return result == PipelineCode::Changing ? VFW_S_STATE_INTERMEDIATE : ResultOf(result);
}

// A graph without an audio stream has no audio renderer to take the levels.
HRESULT FilterGraph::put_Volume(LONG volume) {
    if (!pipeline_.Opened()) return E_NOTIMPL;
    // A refused level leaves both the stored volume and the gains as they were.
    if (volume < kSilence || volume > 0) return E_INVALIDARG;
    volume_ = volume;
    pipeline_.SetGains(GainsForLevels(volume_, balance_));
    return S_OK;
}

HRESULT FilterGraph::get_Volume(LONG* volume) {
    if (volume == nullptr) return E_POINTER;
    if (!pipeline_.Opened()) return E_NOTIMPL;
    *volume = volume_;
    return S_OK;
}

HRESULT FilterGraph::put_Balance(LONG balance) {
    if (!pipeline_.Opened()) return E_NOTIMPL;
    if (balance < -kFullBalance || balance > kFullBalance) return E_INVALIDARG;
    balance_ = balance;
    pipeline_.SetGains(GainsForLevels(volume_, balance_));
    return S_OK;
}

HRESULT FilterGraph::get_Balance(LONG* balance) {
    if (balance == nullptr) return E_POINTER;
    if (!pipeline_.Opened()) return E_NOTIMPL;
    *balance = balance_;
    return S_OK;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
    if (duration == nullptr) return E_POINTER;
    if (!pipeline_.Opened()) return E_NOTIMPL;
    std::int64_t nanoseconds = 0;
    if (pipeline_.Duration(&nanoseconds) != PipelineCode::Done) return E_FAIL;
    // The division drops the remainder: 1,234,567,890 ns become 12,345,678 units. The stored value
    // is what later position calls compare with.
    duration_ = nanoseconds / kNanosecondsPerUnit;
    *duration = duration_;
    return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (current == nullptr) return E_POINTER;
    if (!pipeline_.Opened()) return E_NOTIMPL;
    if (pipeline_.Ended()) {
        // Nobody has asked for the duration yet, so GetDuration fetches and stores it; later calls
        // at the end then return the same number.
        if (duration_ < 0) return GetDuration(current);
        *current = duration_;
        return S_OK;
    }
    std::int64_t nanoseconds = 0;
    if (pipeline_.Position(&nanoseconds) != PipelineCode::Done) return E_FAIL;
    LONGLONG position = nanoseconds / kNanosecondsPerUnit;
    // Keeps a caller that waits for position to equal duration from stopping early: with a
    // duration of 50,000,000, a reported 50,000,300 becomes 49,999,999.
    if (duration_ > 0 && position >= duration_) position = duration_ - 1;
    *current = position;
    return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                  DWORD stopFlags) {
    (void)stop;
    if (!pipeline_.Opened()) return E_NOTIMPL;
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
        return E_NOTIMPL;  // playback always runs to the end of the media
    }
    // The mask strips the modifier flags, leaving only the kind of positioning to compare.
    DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (how == AM_SEEKING_NoPositioning) return S_OK;
    if (current == nullptr) return E_POINTER;
    LONGLONG target = *current;
    if (how == AM_SEEKING_RelativePositioning) {
        LONGLONG now = 0;
        // A relative seek counts from the position callers see: at 30,000,000, a step of
        // -10,000,000 gives 20,000,000. After the end it counts from the duration.
        if (GetCurrentPosition(&now) != S_OK) return E_FAIL;
        target += now;
    } else if (how != AM_SEEKING_AbsolutePositioning) {
        return E_INVALIDARG;
    }
    // The upper limit holds only once a duration has been handed out; a target equal to it is
    // accepted.
    if (target < 0 || (duration_ >= 0 && target > duration_)) return E_INVALIDARG;
    Trace("media", "seek to %lld", static_cast<long long>(target));
    return ResultOf(pipeline_.SeekTo(target * kNanosecondsPerUnit));
}

}  // namespace device::media
