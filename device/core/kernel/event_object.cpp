/*
 * Keeps an event's signalled state as at most one byte in a pipe or FIFO. Set and Reset take the
 * object's mutex first and then, for a named event, a NamedEventGuard; keep that order in new
 * code. TryAcquire takes neither lock and relies on a one-byte read being indivisible.
 */
#include "event_object.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "named_event.h"
#include "support/error_map.h"

namespace device {
namespace {

// Bytes waiting in the pipe: 0 when not signalled.
int PendingBytes(int fd) {
    int pending = 0;
    // On failure errno is left as ioctl set it, and callers turn it into their Failure.
    if (ioctl(fd, FIONREAD, &pending) != 0) return -1;
    return pending;
}

}  // namespace

EventObject::EventObject(UniqueFd readFd, UniqueFd writeFd, bool manualReset, std::string namePath)
    : readFd_(std::move(readFd)),
      writeFd_(std::move(writeFd)),
      manualReset_(manualReset),
      namePath_(std::move(namePath)) {}

EventObject::~EventObject() {
    // A named event hands its descriptor over together with the path; an unnamed one just lets its
    // members close.
    if (Named()) ReleaseNamedEvent(std::move(readFd_), namePath_);
}

Result<bool> EventObject::TryAcquire() {
    if (manualReset_) {
        int pending = PendingBytes(readFd_.get());
        if (pending < 0) return Failure::FromErrno(errno);
        return pending > 0;
    }
    char byte = 0;
    ssize_t got = read(readFd_.get(), &byte, 1);
    if (got == 1) return true;
    // EAGAIN means the pipe is empty, perhaps because another waiter was quicker. An interrupted
    // read also counts as not signalled.
    if (got < 0 && errno != EAGAIN && errno != EINTR) return Failure::FromErrno(errno);
    return false;
}

Result<void> EventObject::Set() {
    std::lock_guard lock(mutex_);
    std::optional<NamedEventGuard> others;
    if (Named()) others.emplace();
    // Check and write must stay under the locks: two setters that both saw 0 would leave 2 bytes,
    // and one auto-reset event would release two waiters.
    int pending = PendingBytes(readFd_.get());
    if (pending < 0) return Failure::FromErrno(errno);
    if (pending > 0) return {};  // already signalled: signals do not add up
    const char byte = 1;
    while (write(WriteFd(), &byte, 1) != 1) {
        if (errno != EINTR) return Failure::FromErrno(errno);
    }
    return {};
}

Result<void> EventObject::Reset() {
    std::lock_guard lock(mutex_);
    std::optional<NamedEventGuard> others;
    if (Named()) others.emplace();
    char bytes[16];
    ssize_t got = 0;
    while ((got = read(readFd_.get(), bytes, sizeof bytes)) > 0) {
    }
    // The write end stays open, so the read ends only when the pipe is empty (EAGAIN).
    if (got < 0 && errno != EAGAIN) return Failure::FromErrno(errno);
    return {};
}

}  // namespace device
