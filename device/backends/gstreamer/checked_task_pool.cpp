#include "checked_task_pool.h"

#include <gst/gst.h>

#include "support/trace.h"

namespace {

// One thread of its own for each task, detached: the task's end is what GStreamer waits for,
// so nothing ever joins the thread, and nothing is left queued when a thread cannot start.
struct CheckedTaskPool {
    GstTaskPool parent;
    gint failed;  // atomic: set once a thread could not be started
};

struct CheckedTaskPoolClass {
    GstTaskPoolClass parent_class;
};

G_DEFINE_TYPE(CheckedTaskPool, checked_task_pool, GST_TYPE_TASK_POOL)

struct TaskStart {
    GstTaskPoolFunction function;
    gpointer data;
};

gpointer RunTask(gpointer raw) {
    TaskStart start = *static_cast<TaskStart*>(raw);
    g_free(raw);
    start.function(start.data);
    return nullptr;
}

void PrepareNothing(GstTaskPool*, GError**) {}
void CleanUpNothing(GstTaskPool*) {}

gpointer PushChecked(GstTaskPool* pool, GstTaskPoolFunction function, gpointer data,
                     GError** error) {
    auto* start = g_new(TaskStart, 1);
    *start = {function, data};
    GError* failure = nullptr;
    GThread* thread = g_thread_try_new("orvlm-stream", RunTask, start, &failure);
    if (thread != nullptr) {
        g_thread_unref(thread);
        return nullptr;
    }
    g_free(start);
    g_atomic_int_set(&reinterpret_cast<CheckedTaskPool*>(pool)->failed, 1);
    device::Trace("media", "streaming thread not started: %s",
                  failure != nullptr ? failure->message : "?");
    // A task pushes itself, under its own lock, marked running and with a reference for its
    // thread; left so, stopping it would wait for ever for a thread that never ran.
    GstTask* task = static_cast<GstTask*>(data);
    task->running = FALSE;
    gst_object_unref(task);
    g_propagate_error(error, failure);
    return nullptr;
}

void checked_task_pool_class_init(CheckedTaskPoolClass* type) {
    auto* pool = reinterpret_cast<GstTaskPoolClass*>(type);
    pool->prepare = PrepareNothing;
    pool->cleanup = CleanUpNothing;
    pool->push = PushChecked;
}

void checked_task_pool_init(CheckedTaskPool* pool) { pool->failed = 0; }

}  // namespace

namespace device::media {

GstTaskPool* NewCheckedTaskPool() {
    auto* pool = static_cast<GstTaskPool*>(g_object_new(checked_task_pool_get_type(), nullptr));
    if (pool != nullptr) gst_object_ref_sink(pool);
    return pool;
}

void ReleaseCheckedTaskPool(GstTaskPool* pool) {
    if (pool != nullptr) gst_object_unref(pool);
}

bool ThreadStartFailed(GstTaskPool* pool) {
    return pool != nullptr && g_atomic_int_get(&reinterpret_cast<CheckedTaskPool*>(pool)->failed);
}

void AdoptTask(GstMessage* message, GstTaskPool* pool) {
    if (pool == nullptr || GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS) return;
    GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
    GstElement* owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    if (type != GST_STREAM_STATUS_TYPE_CREATE) return;
    const GValue* object = gst_message_get_stream_status_object(message);
    if (object != nullptr && G_VALUE_HOLDS(object, GST_TYPE_TASK)) {
        gst_task_set_pool(GST_TASK(g_value_get_object(object)), pool);
    }
}

}  // namespace device::media
