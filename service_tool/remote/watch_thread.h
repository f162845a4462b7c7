// The watcher thread: waits for changes of the command directory and hands the command file
// to the processor.
#pragma once

#include "windows.h"

// Thread start routine. parameter: the zero-terminated wide name of the watched directory,
// which lives as long as the process. Returns the thread's last-error code when a platform
// call has failed; otherwise it runs for the life of the process.
DWORD WINAPI WatchThreadProc(LPVOID parameter);
