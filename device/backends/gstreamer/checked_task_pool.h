// A GStreamer task pool that remembers when a streaming thread could not be started.
//
// GStreamer only warns when it cannot start the thread of a pad's task: the element then waits
// for data that never comes, and a preroll waits for ever. A pipeline that hands its tasks to
// this pool (AdoptTask, from its bus's synchronous handler) can tell that from a slow source.
#pragma once

typedef struct _GstTaskPool GstTaskPool;
typedef struct _GstMessage GstMessage;

namespace device::media {

// A new pool; null when none can be had.
GstTaskPool* NewCheckedTaskPool();
// Lets the pool go, once the pipeline that used it is in its null state.
void ReleaseCheckedTaskPool(GstTaskPool* pool);
// True once a thread of this pool could not be started.
bool ThreadStartFailed(GstTaskPool* pool);
// Gives the task that a stream-status message announces to the pool; other messages pass.
void AdoptTask(GstMessage* message, GstTaskPool* pool);

}  // namespace device::media
