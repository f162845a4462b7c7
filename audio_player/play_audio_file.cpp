// PlayAudioFile: one file through the filter graph, polled every 200 ms for its end, for a
// failure, and for a stop request.
#include <cstdio>

#include "melorin.h"
#include "win_com.h"
#include "win_dshow.h"
#include "win_kernel.h"

namespace {

constexpr DWORD kPollMilliseconds = 200;

// Copies the name with its terminator; false when it does not fit.
bool CopyFileName(WCHAR (&buffer)[MAX_PATH], LPCWSTR fileName) {
    for (int i = 0; i < MAX_PATH; ++i) {
        buffer[i] = fileName[i];
        if (fileName[i] == 0) return true;
    }
    return false;
}

}  // namespace

bool PlayAudioFile(LPCWSTR fileName, HANDLE stopEvent, bool endless, LONG volumeLevel,
                   LONG balanceLevel) {
    WCHAR fileNameBuffer[MAX_PATH];
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IBasicAudio* audio = nullptr;
    IMediaSeeking* seeking = nullptr;
    LONGLONG duration = 0;
    LONGLONG position = 0;
    LONGLONG restartPosition = 0;
    OAFilterState state = State_Stopped;
    bool played = false;
    HRESULT result;

    // A name that does not fit is refused: a cut name would be another file, or none.
    if (!CopyFileName(fileNameBuffer, fileName)) {
        std::printf("Internal Error: File name too long, at most %d characters\r\n", MAX_PATH - 1);
        return false;
    }

    result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph));
    if (result != S_OK) {
        std::printf("Internal Error: Failed to call CoCreateInstance(). Error '%li'\r\n",
                    static_cast<long>(result));
        goto release;
    }
    if (graph == nullptr) {
        std::printf("Internal Error: Failed get interface IGraphBuilder\r\n");
        goto release;
    }

    // A stop while the graph is built ends the playback before it starts, as quietly as one
    // during the playback. Otherwise what rendering returned is not examined: the steps below
    // report their own failures.
    if (RenderFileUnlessStopped(graph, fileNameBuffer, stopEvent)) {
        played = true;
        goto release;
    }

    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    if (control == nullptr || audio == nullptr || seeking == nullptr) {
        std::printf("Internal Error: Failed get interfaces\r\n");
        goto release;
    }

    result = audio->put_Balance(balanceLevel);
    if (result != S_OK) {
        std::printf("Internal Error: Failed to set balance %i. Error '%li'\r\n",
                    static_cast<int>(balanceLevel), static_cast<long>(result));
    }
    audio->put_Volume(volumeLevel);

    result = control->Run();
    if (result != S_OK && result != S_FALSE) {
        std::printf("Internal Error: Failed to start playing. Abort playing. Error '%li'\r\n",
                    static_cast<long>(result));
        goto release;
    }
    if (seeking->GetDuration(&duration) != S_OK) {
        std::printf("Internal Error: Failed to get media duration\r\n");
        goto release;
    }

    played = true;
    for (;;) {
        result = seeking->GetCurrentPosition(&position);
        if (result == S_OK && position == duration) {
            // A graph that failed while it played (its sink refused the stream) is at its end
            // too, but has not played the file: no sound, or not all of it, reached the sink.
            HRESULT failure = control->GetState(0, &state);
            if (FAILED(failure)) {
                std::printf(
                    "Internal Error: Failed to start playing. Abort playing. Error '%li'\r\n",
                    static_cast<long>(failure));
                played = false;
                break;
            }
            if (!endless) break;
            seeking->SetPositions(&restartPosition, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
            control->Run();
        }
        if (WaitForSingleObject(stopEvent, kPollMilliseconds) != WAIT_TIMEOUT) break;
    }
    control->Stop();

release:
    if (seeking != nullptr) seeking->Release();
    if (control != nullptr) control->Release();
    if (audio != nullptr) audio->Release();
    if (graph != nullptr) graph->Release();
    return played;
}
