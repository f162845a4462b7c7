// RenderFileUnlessStopped: building the graph for a file can wait for a long time (a FIFO that
// no writer feeds, a source that never delivers), so a second thread watches the stop event
// meanwhile and asks the graph to give up when a request comes.
#include "melorin.h"
#include "win_dshow.h"
#include "win_event.h"
#include "win_kernel.h"
#include "win_thread.h"

namespace {

constexpr SIZE_T kWatchStackSize = 256 * 1024;
constexpr DWORD kJoinPollMilliseconds = 5;
constexpr DWORD kStopSeen = 1;

struct RenderWatch {
    IGraphBuilder* graph;
    HANDLE stopEvent;
    HANDLE renderDone;
};

// Ends with kStopSeen after asking the graph to abort: on a stop request, or when the wait fails
// (a wait-abort signal fails every wait of the process). A render that is done first wins, and a
// request that comes after it stays pending for the playback's own waits.
DWORD WINAPI WatchRender(LPVOID parameter) {
    const RenderWatch* watch = static_cast<const RenderWatch*>(parameter);
    HANDLE objects[2] = {watch->renderDone, watch->stopEvent};
    // Without a stop event there is nothing to watch but the signals.
    DWORD count = watch->stopEvent != 0 ? 2 : 1;
    if (WaitForMultipleObjects(count, objects, FALSE, INFINITE) == WAIT_OBJECT_0) return 0;
    watch->graph->Abort();
    return kStopSeen;
}

// The watch's end: a wait that a wait-abort signal fails at once is followed by looking.
DWORD JoinWatch(HANDLE watcher) {
    DWORD exitCode = STILL_ACTIVE;
    WaitForSingleObject(watcher, INFINITE);
    while (GetExitCodeThread(watcher, &exitCode) && exitCode == STILL_ACTIVE) {
        Sleep(kJoinPollMilliseconds);
    }
    return exitCode;
}

}  // namespace

bool RenderFileUnlessStopped(IGraphBuilder* graph, LPCWSTR fileName, HANDLE stopEvent) {
    RenderWatch watch{graph, stopEvent, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE watcher = 0;
    if (watch.renderDone != 0) {
        watcher = CreateThread(nullptr, kWatchStackSize, WatchRender, &watch,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    // Without the watch (no thread to be had) the graph still gives up on a wait-abort signal.
    HRESULT result = graph->RenderFile(fileName, nullptr);
    bool stopped = result == E_ABORT;
    if (watcher != 0) {
        SetEvent(watch.renderDone);
        stopped = JoinWatch(watcher) == kStopSeen || stopped;
        CloseHandle(watcher);
    }
    if (watch.renderDone != 0) CloseHandle(watch.renderDone);
    return stopped;
}
