// The watcher thread: waits for changes of the command directory and hands the command file
// to the processor.
#pragma once

#include "windows.h"

// Thread start routine. parameter: the zero-terminated wide name of the watched directory,
// which lives as long as the process. Returns the thread's last-error code when a platform
// call has failed, and 0 when it stopped because the tool is ending (tool_ending.h);
// otherwise it runs for the life of the process.
DWORD WINAPI WatchThreadProc(LPVOID parameter);

// 0, or the watcher's exit code (never 0) once it has lost a watch that had been set up (the
// directory moved, deleted or replaced, storage mounted over it), after its final log line.
// A directory missing at the start is no lost watch. Read only after the thread has ended.
extern DWORD WatchLostStatus;
