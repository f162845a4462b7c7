// CreateThread over POSIX threads. Each thread is detached; its handle is a kernel object that
// becomes signalled, and stays so, when the start routine has returned.
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <utility>

#include "handle_table.h"
#include "result.h"
#include "support/error_map.h"
#include "support/trace.h"
#include "unique_fd.h"
#include "win_thread.h"

namespace {

class ThreadObject : public device::KernelObject {
  public:
    explicit ThreadObject(device::UniqueFd endedFd) : endedFd_(std::move(endedFd)) {}

    static device::Result<std::shared_ptr<ThreadObject>> Make() {
        device::UniqueFd endedFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!endedFd.valid()) return device::Failure::FromErrno(errno);
        return std::make_shared<ThreadObject>(std::move(endedFd));
    }
    int PollFd() const override { return endedFd_.get(); }
    // The ended state is never consumed: every wait on an ended thread is satisfied.
    device::Result<bool> TryAcquire() override { return ended_.load(std::memory_order_acquire); }
    const char* Kind() const override { return "thread"; }

    void End(DWORD exitCode) {
        exitCode_.store(exitCode, std::memory_order_relaxed);
        ended_.store(true, std::memory_order_release);
        // The counter is never read back, so the descriptor stays readable for every poll.
        std::uint64_t one = 1;
        ssize_t written = write(endedFd_.get(), &one, sizeof one);
        (void)written;  // an eventfd write of 1 cannot fail short of overflow
    }
    DWORD ExitCode() const {
        return ended_.load(std::memory_order_acquire) ? exitCode_.load(std::memory_order_relaxed)
                                                      : STILL_ACTIVE;
    }

  private:
    device::UniqueFd endedFd_;
    std::atomic<bool> ended_{false};
    std::atomic<DWORD> exitCode_{0};
};

struct StartBlock {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    HANDLE handle;
    std::promise<DWORD> id;
};

void* RunThread(void* raw) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
    device::Trace("kernel", "thread %u started, handle 0x%x", GetCurrentThreadId(), block->handle);
    block->id.set_value(GetCurrentThreadId());
    DWORD exitCode = block->start(block->parameter);
    device::Trace("kernel", "thread %u ended, exit code %u", GetCurrentThreadId(), exitCode);
    block->object->End(exitCode);
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr ||
        (creationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (creationFlags & CREATE_SUSPENDED) {
        // Nothing here resumes a thread, so a suspended start is refused rather than faked.
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    auto made = ThreadObject::Make();
    if (!made) {
        device::SetLastErrorFrom(made);
        return 0;
    }
    std::shared_ptr<ThreadObject> object = std::move(made).value();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
        pthread_attr_setstacksize(
            &attributes, std::max<SIZE_T>(stackSize, static_cast<SIZE_T>(PTHREAD_STACK_MIN)));
    }
    HANDLE handle = device::InsertObject(object);
    auto* block = new StartBlock{object, start, parameter, handle, {}};
    std::future<DWORD> id = block->id.get_future();
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, RunThread, block);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete block;
        device::RemoveObject(handle);
        device::Trace("kernel", "thread start failed, errno %d", result);
        // The platform reports a thread that cannot be had as a lack of memory.
        SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : device::ErrorFromErrno(result));
        return 0;
    }
    DWORD newId = id.get();
    if (threadId != nullptr) *threadId = newId;
    return handle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = device::LookupObjectAs<ThreadObject>(thread);
    if (!object || exitCode == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}
