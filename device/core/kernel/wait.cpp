// WaitForSingleObject and WaitForMultipleObjects over the kernel object table.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "handle_table.h"
#include "support/error_map.h"
#include "support/trace.h"
#include "wait_abort_signals.h"
#include "win_kernel.h"

namespace {

std::int64_t MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (waitAll) {
        // No caller waits for all; refuse rather than pretend.
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<device::KernelObject>> held;
    std::vector<pollfd> fds;
    for (DWORD i = 0; i < count; ++i) {
        auto object = device::LookupObject(objects[i]);
        if (!object) {
            device::Trace("kernel", "wait on invalid handle 0x%x", objects[i]);
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        int fd = object->PollFd();
        if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
        held.push_back(std::move(object));
    }
    if (int abortFd = device::WaitAbortSignalFd(); abortFd >= 0)
        fds.push_back(pollfd{abortFd, POLLIN, 0});
    const std::int64_t deadline =
        milliseconds == INFINITE ? -1 : MonotonicMilliseconds() + milliseconds;
    for (;;) {
        if (device::WaitAbortSignalReceived()) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return WAIT_FAILED;
        }
        for (DWORD i = 0; i < count; ++i) {
            device::Result<bool> signalled = held[i]->TryAcquire();
            if (!signalled) {
                device::Trace("kernel", "wait on %s 0x%x failed, error %u", held[i]->Kind(),
                              objects[i], signalled.error());
                device::SetLastErrorFrom(signalled);
                return WAIT_FAILED;
            }
            if (signalled.value()) return WAIT_OBJECT_0 + i;
        }
        int timeout = -1;
        if (deadline >= 0) {
            std::int64_t left = deadline - MonotonicMilliseconds();
            if (left <= 0) return WAIT_TIMEOUT;
            // poll takes an int; a longer wait simply polls again when the slice ends.
            timeout = static_cast<int>(std::min<std::int64_t>(left, INT_MAX));
        }
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            device::SetLastErrorFromErrno(errno);
            return WAIT_FAILED;
        }
        if (ready == 0 && deadline >= 0 && MonotonicMilliseconds() >= deadline) {
            // One last look, so a signal that raced the time-out is not left behind unseen.
            continue;
        }
    }
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE object) {
    if (!device::RemoveObject(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
