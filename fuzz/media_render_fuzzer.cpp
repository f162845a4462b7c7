// The media path: any bytes as an audio file (named .wav, .mp3, .ogg, .flac or without a known
// extension, chosen by the input) rendered by the filter graph and played with chosen levels to
// a sink that does not wait for a clock (DEVICE_AUDIO_SINK, "fakesink sync=false" unless set),
// until its end or for at most a second, then stopped and released as the player does it.
//
// Checked: a graph that rendered reports a duration, its position never goes past it, and the
// process does not gather threads from one file to the next.
#include <dirent.h>
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "support/wide_string.h"
#include "win_com.h"
#include "win_dshow.h"
#include "win_kernel.h"

namespace {

constexpr auto kPlayLimit = std::chrono::seconds(1);
constexpr DWORD kPollMs = 5;
// GStreamer keeps a few idle threads of its pools around for a while; beyond this many more
// than after the first file, threads are being lost.
constexpr int kThreadSlack = 24;
const char* const kExtensions[] = {".wav", ".mp3", ".ogg", ".flac", ".bin"};

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    FUZZ_CHECK(tasks != nullptr);
    int count = 0;
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

template <class Interface>
Interface* Query(IGraphBuilder* graph, REFIID iid) {
    Interface* object = nullptr;
    FUZZ_CHECK(graph->QueryInterface(iid, reinterpret_cast<void**>(&object)) == S_OK);
    return object;
}

void Play(IGraphBuilder* graph, LONG volume, LONG balance) {
    auto* control = Query<IMediaControl>(graph, IID_IMediaControl);
    auto* audio = Query<IBasicAudio>(graph, IID_IBasicAudio);
    auto* seeking = Query<IMediaSeeking>(graph, IID_IMediaSeeking);
    audio->put_Balance(balance);
    audio->put_Volume(volume);
    HRESULT run = control->Run();
    LONGLONG duration = -1;
    if ((run == S_OK || run == S_FALSE) && seeking->GetDuration(&duration) == S_OK) {
        FUZZ_CHECK(duration >= 0);
        auto end = std::chrono::steady_clock::now() + kPlayLimit;
        while (std::chrono::steady_clock::now() < end) {
            LONGLONG position = -1;
            if (seeking->GetCurrentPosition(&position) == S_OK) {
                FUZZ_CHECK(position >= 0 && position <= duration);
                if (position == duration) break;
            }
            Sleep(kPollMs);
        }
    }
    control->Stop();
    seeking->Release();
    audio->Release();
    control->Release();
}

// GLib's constructor allocates its first block of quarks (2048 names, 16 KB); once more names
// exist, GLib copies the block into a larger one and lets the first go on purpose, so that a
// lookup needs no lock. The typefinders of the libav, bad and ugly plugin sets register that
// many types while they look at an input that no format claims (one of four bytes, 027a8a02, is
// enough), and the leak checker would blame that input for GLib's block. GLib is therefore
// loaded first, with the checker blind to what its constructor allocates, and only to that.
void LoadGlibUnchecked() {
    __lsan::ScopedDisabler constructorOnly;
    FUZZ_CHECK(dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadGlibUnchecked();
    setenv("DEVICE_AUDIO_SINK", "fakesink sync=false", 0);
    setenv("DEVICE_ROOT", fuzz::ScratchDirectory().c_str(), 1);
    FUZZ_CHECK(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // GStreamer starts with the first rendering, here, so that its start-up (the plugin
    // registry) is not counted against the first input.
    IGraphBuilder* graph = nullptr;
    FUZZ_CHECK(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph)) == S_OK);
    std::u16string missing = device::WideFromUtf8(fuzz::ScratchDirectory() + "/missing.wav");
    graph->RenderFile(missing.c_str(), nullptr);
    graph->Release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int threadsAfterFirst = -1;
    FuzzedDataProvider input(data, size);
    const char* extension = input.PickValueInArray(kExtensions);
    const LONG volume = input.ConsumeIntegralInRange<LONG>(-10000, 0);
    const LONG balance = input.ConsumeIntegralInRange<LONG>(-10000, 10000);
    std::string content = input.ConsumeRemainingBytesAsString();
    std::string path = fuzz::ScratchDirectory() + "/media" + extension;
    fuzz::WriteWholeFile(path, reinterpret_cast<const std::uint8_t*>(content.data()),
                         content.size());

    IGraphBuilder* graph = nullptr;
    FUZZ_CHECK(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph)) == S_OK);
    std::u16string name = device::WideFromUtf8(path);
    if (graph->RenderFile(name.c_str(), nullptr) == S_OK) Play(graph, volume, balance);
    graph->Release();
    std::remove(path.c_str());

    int threads = ThreadCount();
    if (threadsAfterFirst < 0) threadsAfterFirst = threads;
    FUZZ_CHECK(threads <= threadsAfterFirst + kThreadSlack);
    return 0;
}
