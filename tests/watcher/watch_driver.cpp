// Runs the watcher thread in a process of its own, as the tool does: the main thread starts
// it and waits. The thread's exit code is printed when it ends. Usage: watch_driver DIRECTORY,
// the watched directory as the tool gives it (a device path ending in a backslash).
#include <algorithm>
#include <cstdio>
#include <string>

#include "support/wide_string.h"
#include "watch_thread.h"
#include "windows.h"

namespace {
WCHAR watchedDirectory[256];
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: watch_driver DIRECTORY\n", stderr);
        return 2;
    }
    std::u16string directory = device::WideFromUtf8(argv[1]);
    directory.resize(std::min<std::size_t>(directory.size(), 255));
    directory.copy(watchedDirectory, directory.size());
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WatchThreadProc, watchedDirectory, 0, &id);
    if (thread == 0) {
        std::fprintf(stderr, "CreateThread failed, error %u\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(thread, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread, &exitCode);
    std::printf("exit code %u\n", exitCode);
    CloseHandle(thread);
    return 0;
}
