// The watcher as the shell tests see it: a thread that records its start parameter and ends.
#include <atomic>

#include "tool_ending.h"
#include "watch_thread.h"

HANDLE ToolEndingEvent = 0;
DWORD WatchLostStatus = 0;

std::atomic<const void*> watcherParameter{nullptr};
std::atomic<int> watcherStarts{0};

DWORD WINAPI WatchThreadProc(LPVOID parameter) {
    watcherParameter = parameter;
    ++watcherStarts;
    return 0;
}
