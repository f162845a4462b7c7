// Threads: CreateThread and the thread start-routine convention.
//
// A thread handle is a waitable object that becomes signalled, and stays so, when the thread
// has ended. Threads are detached from the process: the process may end while they run, and
// closing the handle does not stop the thread.
#pragma once

#include "win_error.h"
#include "win_types.h"

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define STILL_ACTIVE 259u

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Starts start(parameter) on a new thread that runs at once; the thread ends with the
// routine's result as its exit code. stackSize 0 takes the default size. CREATE_SUSPENDED is
// not supported (ERROR_NOT_SUPPORTED). Returns 0 on failure, with the last error set.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES threadAttributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
// STILL_ACTIVE while the thread runs, then the start routine's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId();
