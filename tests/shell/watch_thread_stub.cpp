// The watcher as the shell tests see it: a thread that records its start parameter and ends.
#include <atomic>

#include "watch_thread.h"

std::atomic<const void*> watcherParameter{nullptr};
std::atomic<int> watcherStarts{0};

DWORD WINAPI WatchThreadProc(LPVOID parameter) {
    watcherParameter = parameter;
    ++watcherStarts;
    return 0;
}
