// Kernel objects: handles, waits, Sleep, threads and named events.
#pragma once

#include "win_error.h"
#include "win_types.h"

#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

BOOL CloseHandle(HANDLE object);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
void Sleep(DWORD milliseconds);
// The millisecond count wraps at 32 bits, after about 49.7 days. Subtract two DWORD readings to
// measure time: 5 - 0xFFFFFFFB still gives 10.
DWORD GetTickCount();
