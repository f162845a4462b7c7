// The checked task pool when a streaming thread cannot be started: the pool says so, and the
// task is left as GStreamer would leave a task that never ran, with only its owner's reference.
// Thread starts are refused by this program's own pthread_create, which stands in front of the
// C library's for GLib's threads.
#include <dlfcn.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "gstreamer/checked_task_pool.h"

namespace {

std::atomic<bool> refuseThreads{false};

void CountRun(void* runs) {
    ++*static_cast<std::atomic<int>*>(runs);
    g_usleep(1000);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refuseThreads) return EAGAIN;
    return real(thread, attributes, start, argument);
}

namespace {

TEST(CheckedTaskPool, AThreadThatCannotStartLeavesTheTaskStoppedWithItsOwnersReferenceOnly) {
    gst_init(nullptr, nullptr);
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "thread refused" : "thread started");
        GstTaskPool* pool = device::media::NewCheckedTaskPool();
        ASSERT_NE(pool, nullptr);
        std::atomic<int> runs{0};
        GRecMutex lock;
        g_rec_mutex_init(&lock);
        GstTask* task = gst_task_new(CountRun, &runs, nullptr);
        gst_task_set_lock(task, &lock);
        gst_task_set_pool(task, pool);
        refuseThreads = refused;
        gboolean started = gst_task_start(task);
        refuseThreads = false;
        EXPECT_EQ(started, !refused);
        EXPECT_EQ(device::media::ThreadStartFailed(pool), refused);
        if (!refused) {
            while (runs == 0) g_usleep(1000);
        }
        // Stopping and joining return: no thread that never ran is waited for.
        EXPECT_TRUE(gst_task_stop(task));
        EXPECT_TRUE(gst_task_join(task));
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(task), 1) << "the pushed reference is given back";
        EXPECT_EQ(runs > 0, !refused);
        gst_object_unref(task);
        g_rec_mutex_clear(&lock);
        device::media::ReleaseCheckedTaskPool(pool);
    }
}

}  // namespace
