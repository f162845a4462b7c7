// CreateEventW, SetEvent and ResetEvent.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "error_map.h"
#include "event_object.h"
#include "named_event.h"
#include "trace.h"
#include "wide_string.h"
#include "win_event.h"

namespace {

// Backs the event with a pipe of its own; a named event goes through CreateNamedEvent instead and
// is shared by name.
HANDLE CreateUnnamedEvent(bool manualReset, bool initialState) {
    int fds[2];
    // EventObject reads this pipe until it is empty and takes EAGAIN as the sign of that, so
    // without O_NONBLOCK a TryAcquire or Reset on an unsignalled event would hang.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        device::SetLastErrorFromErrno(errno);
        return 0;
    }
    auto event = std::make_shared<device::EventObject>(fds[0], fds[1], manualReset);
    // From here the object owns both ends: when the first Set fails, dropping the shared pointer
    // closes them.
    if (int error = initialState ? event->Set() : 0; error != 0) {
        device::SetLastErrorFromErrno(error);
        return 0;
    }
    HANDLE handle = device::InsertObject(std::move(event));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateNamedEvent(std::u16string_view name, bool manualReset, bool initialState) {
    // The longest name accepted is one code unit short of MAX_PATH, which leaves room for the
    // terminator.
    if (name.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    device::NamedEventFd opened = device::OpenNamedEvent(name, initialState);
    const std::string printable = device::Utf8FromWide(name);
    if (opened.fd < 0) {
        DWORD error = device::SetLastErrorFromErrno(opened.error);
        device::Trace("event", "create \"%s\" failed, error %u", printable.c_str(), error);
        return 0;
    }
    // One descriptor serves as both the reading and the writing end. The destructor therefore
    // hands it to ReleaseNamedEvent once instead of closing two ends.
    auto event = std::make_shared<device::EventObject>(opened.fd, opened.fd, manualReset,
                                                       std::move(opened.path));
    HANDLE handle = device::InsertObject(std::move(event));
    device::Trace("event", "create \"%s\" 0x%x %s", printable.c_str(), handle,
                  opened.existed ? "existing" : "new");
    // An event that already existed still yields a valid handle, so the last error is the caller's
    // way to tell the two cases apart.
    SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name == nullptr || *name == 0) return CreateUnnamedEvent(manualReset, initialState);
    return CreateNamedEvent(std::u16string_view(name, device::WideLength(name)), manualReset,
                            initialState);
}

// The last error is written on failure and left as it was on success; ResetEvent does the same.
BOOL SetEvent(HANDLE handle) {
    auto event = device::LookupObjectAs<device::EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (int error = event->Set(); error != 0) {
        device::SetLastErrorFromErrno(error);
        return FALSE;
    }
    if (event->Named()) device::Trace("event", "set 0x%x", handle);
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = device::LookupObjectAs<device::EventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (int error = event->Reset(); error != 0) {
        device::SetLastErrorFromErrno(error);
        return FALSE;
    }
    return TRUE;
}
