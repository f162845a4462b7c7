// The kernel object behind an event handle.
//
// The signalled state is one byte in a pipe: SetEvent puts it there unless it is already there,
// an auto-reset wait takes it out with a single read (so two waiters can never both have it),
// and a manual-reset wait only looks. The pipe's read end is what a wait polls, so a waiter
// wakes the moment the byte arrives. A named event's pipe is a FIFO in the user's event
// directory (see named_event.h), which every process of that name opens; the kernel drops the
// byte with the pipe when the last process lets go.
#pragma once

#include <mutex>
#include <string>

#include "handle_table.h"
#include "result.h"
#include "unique_fd.h"

namespace device {

class EventObject : public KernelObject {
  public:
    // Takes ownership of the descriptors. A named event has one descriptor for both ends, the
    // FIFO of its name (writeFd owns nothing), whose hold is let go when the object goes.
    EventObject(UniqueFd readFd, UniqueFd writeFd, bool manualReset, std::string namePath = {});
    ~EventObject() override;
    EventObject(const EventObject&) = delete;
    EventObject& operator=(const EventObject&) = delete;

    int PollFd() const override { return readFd_.get(); }
    Result<bool> TryAcquire() override;
    const char* Kind() const override { return "event"; }

    Result<void> Set();
    Result<void> Reset();
    bool Named() const { return !namePath_.empty(); }

  private:
    int WriteFd() const { return writeFd_.valid() ? writeFd_.get() : readFd_.get(); }

    UniqueFd readFd_;
    UniqueFd writeFd_;
    bool manualReset_;
    std::string namePath_;
    std::mutex mutex_;
};

}  // namespace device
