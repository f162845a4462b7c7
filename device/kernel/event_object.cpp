/*
 * Keeps an event's state as bytes in a pipe: a waiting byte means signalled, an empty pipe means
 * not. Set adds a byte when there is none, Reset drains the pipe, and TryAcquire looks at it for a
 * manual-reset event or takes a byte for an auto-reset one. The descriptors must be non-blocking,
 * and the object releases them when it ends.
 */
#include "event_object.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "error_map.h"
#include "named_event.h"

namespace device {
namespace {

// Bytes waiting in the pipe: 0 when not signalled.
int PendingBytes(int fd) {
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0) return -1;
    return pending;
}

}  // namespace

EventObject::EventObject(int readFd, int writeFd, bool manualReset, std::string namePath)
    : readFd_(readFd),
      writeFd_(writeFd),
      manualReset_(manualReset),
      namePath_(std::move(namePath)) {}

EventObject::~EventObject() {
    if (Named()) {
        ReleaseNamedEvent(readFd_, namePath_);
        return;
    }
    close(readFd_);
    close(writeFd_);
}

WaitState EventObject::TryAcquire(DWORD* error) {
    if (manualReset_) {
        int pending = PendingBytes(readFd_);
        if (pending < 0) {
            *error = ErrorFromErrno(errno);
            return WaitState::Failed;
        }
        return pending > 0 ? WaitState::Signalled : WaitState::NotSignalled;
    }
    // Reading the byte both tests and clears the event in one step, so of several waiters one gets
    // it and the others find EAGAIN.
    char byte = 0;
    ssize_t got = read(readFd_, &byte, 1);
    if (got == 1) return WaitState::Signalled;
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
        *error = ErrorFromErrno(errno);
        return WaitState::Failed;
    }
    return WaitState::NotSignalled;
}

int EventObject::Set() {
    std::lock_guard lock(mutex_);
    std::optional<NamedEventGuard> others;
    if (Named()) others.emplace();
    // Counting and writing must stay under the locks together: two setters that both saw 0 would
    // leave two bytes, and an auto-reset event would then release two waits.
    int pending = PendingBytes(readFd_);
    if (pending < 0) return errno;
    if (pending > 0) return 0;  // already signalled: signals do not add up
    const char byte = 1;
    while (write(writeFd_, &byte, 1) != 1) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int EventObject::Reset() {
    std::lock_guard lock(mutex_);
    std::optional<NamedEventGuard> others;
    if (Named()) others.emplace();
    char bytes[16];
    while (read(readFd_, bytes, sizeof bytes) > 0) {
    }
    return errno == EAGAIN ? 0 : errno;
}

}  // namespace device
