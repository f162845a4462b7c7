// CreateEventW, SetEvent and ResetEvent.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "event_object.h"
#include "named_event.h"
#include "result.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "unique_fd.h"
#include "win_event.h"

namespace {

// Both pipe ends are non-blocking, so a read from an empty pipe in TryAcquire or Reset returns
// EAGAIN at once instead of stalling the thread.
device::Result<std::shared_ptr<device::EventObject>> NewUnnamedEvent(bool manualReset,
                                                                     bool initialState) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return device::Failure::FromErrno(errno);
    auto event = std::make_shared<device::EventObject>(device::UniqueFd(fds[0]),
                                                       device::UniqueFd(fds[1]), manualReset);
    // The initial state goes through Set, so it is the same single byte as a later SetEvent. If
    // Set fails, the early return drops the only reference and both pipe ends close with it.
    if (initialState) DEVICE_TRY(event->Set());
    return event;
}

HANDLE CreateUnnamedEvent(bool manualReset, bool initialState) {
    auto event = NewUnnamedEvent(manualReset, initialState);
    if (!event) {
        device::SetLastErrorFrom(event);
        return 0;
    }
    HANDLE handle = device::InsertObject(std::move(event).value());
    // Clears any older code, because a caller of CreateEventW reads the last error even on
    // success, to tell a new event from an existing one.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateNamedEvent(std::u16string_view name, bool manualReset, bool initialState) {
    // The longest name accepted has MAX_PATH - 1 UTF-16 units, which leaves room for a terminating
    // zero.
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    device::Result<device::NamedEventFd> opened = device::OpenNamedEvent(name, initialState);
    const std::string printable = device::Utf8FromWide(name);
    if (!opened) {
        DWORD error = device::SetLastErrorFrom(opened);
        device::Trace("event", "create \"%s\" failed, error %u", printable.c_str(), error);
        return 0;
    }
    device::NamedEventFd& fifo = opened.value();
    // The empty write descriptor makes WriteFd() fall back to the read one, and the path makes
    // Named() true. Only fd and path are moved out of fifo, so fifo.existed is still valid below.
    auto event = std::make_shared<device::EventObject>(std::move(fifo.fd), device::UniqueFd(),
                                                       manualReset, std::move(fifo.path));
    HANDLE handle = device::InsertObject(std::move(event));
    device::Trace("event", "create \"%s\" 0x%x %s", printable.c_str(), handle,
                  fifo.existed ? "existing" : "new");
    // Set last, after the insert and the trace, so that neither can disturb the code the caller
    // reads. An existing event still yields a usable handle, with ERROR_ALREADY_EXISTS as
    // information and not as a failure.
    SetLastError(fifo.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // A null and an empty name both mean an unnamed event, so the empty string never becomes a
    // name that processes share.
    if (name == nullptr || *name == 0) return CreateUnnamedEvent(manualReset, initialState);
    return CreateNamedEvent(std::u16string_view(name, device::WideLength(name)), manualReset,
                            initialState);
}

BOOL SetEvent(HANDLE handle) {
    // The shared pointer keeps the event alive through the call even if another thread removes the
    // handle meanwhile. It is null for an unknown handle and for an object of another kind, such
    // as a thread.
    auto event = device::LookupObjectAs<device::EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (device::Result<void> set = event->Set(); !set) {
        device::SetLastErrorFrom(set);
        return FALSE;
    }
    if (event->Named()) device::Trace("event", "set 0x%x", handle);
    return TRUE;
}

// Resetting an event that is not signalled succeeds too, and success leaves the last error as it
// was.
BOOL ResetEvent(HANDLE handle) {
    auto event = device::LookupObjectAs<device::EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (device::Result<void> reset = event->Reset(); !reset) {
        device::SetLastErrorFrom(reset);
        return FALSE;
    }
    return TRUE;
}
