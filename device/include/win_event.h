// Events, named and unnamed: CreateEventW, SetEvent, ResetEvent.
//
// Events are kernel objects: WaitForSingleObject and WaitForMultipleObjects wait on them and
// CloseHandle releases them. An auto-reset event satisfies one wait per signal and returns to
// the non-signalled state there; a manual-reset event stays signalled until ResetEvent.
//
// A named event is shared by every process of the same user that creates the same name: the
// second creator receives the existing object, with ERROR_ALREADY_EXISTS as the last error. The
// object lives only while some process holds a handle to it; when the last handle goes, in
// whatever way its process ends, the object and its state are gone. The kind of event (manual
// or auto reset) is the one each creator asks for.
#pragma once

#include "win_error.h"
#include "win_types.h"

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
