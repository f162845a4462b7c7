// The process-wide table of kernel objects behind HANDLE values.
//
// Every waitable object of the layer (threads, events, change notifications) derives from
// KernelObject. A wait polls the objects' descriptors and then asks each object, in handle
// order, whether it is signalled; an object that is signalled consumes its signal there if it
// is auto-reset, so exactly one waiter is satisfied per signal.
#pragma once

#include <memory>

#include "result.h"
#include "win_types.h"

namespace device {

class KernelObject {
  public:
    virtual ~KernelObject() = default;
    // A descriptor that becomes readable when the object may have become signalled, or -1
    // when the object never changes state on its own.
    virtual int PollFd() const = 0;
    // Tests the object and consumes the signal when it is auto-reset: true when it was
    // signalled. A failure carries the platform error code that the wait reports through the
    // last error.
    virtual Result<bool> TryAcquire() = 0;
    // Short name of the kind of object, for the trace.
    virtual const char* Kind() const = 0;
};

// A fresh handle value, never 0 and never INVALID_HANDLE_VALUE, unique among all handles the
// layer hands out (kernel objects, windows, menus, icons, resources).
HANDLE NewHandleValue();

HANDLE InsertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);
// Removes the handle; the object lives on while some other holder keeps a reference.
bool RemoveObject(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

}  // namespace device
