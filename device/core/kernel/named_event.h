// Where named events live: one directory per user, orvlm-events, mode 0700, so no other user can
// open, signal or replace them, in the first of these places, none of which another user can
// have written in first:
//   $XDG_RUNTIME_DIR, when it is set (to an absolute path);
//   /run/user/<uid>, when it is a directory of the user that nobody else can write in;
//   /run, for root;
//   ~/.cache, below the user's home as the password database has it, when the home is the
//   user's own (.cache made, mode 0700, when missing).
// An orvlm-events there that is not a private directory of the user is refused rather than
// used; without any place there are no named events.
//
// Each name is a FIFO (mode 0600) in that directory. Every process that holds the event keeps
// a shared flock on its own descriptor of the FIFO; creating and releasing a name happen under
// an exclusive flock on the directory's lock file, so a creator can tell by a non-blocking
// exclusive flock whether anybody else holds the name, and the last one to let go removes the
// FIFO. A process that is killed loses its locks and descriptors with it, so it can leave at
// most a FIFO behind, empty and unheld, which the next creator takes over as a new event.
#pragma once

#include <string>
#include <string_view>

#include "result.h"
#include "unique_fd.h"

namespace device {

struct NamedEventFd {
    UniqueFd fd;       // the FIFO, open for reading and writing, holding the shared flock
    std::string path;  // where the FIFO is, for releasing it
    bool existed = false;
};

// Opens or creates the FIFO of a name and takes the holder's lock; a newly created event is
// signalled at once when initialState is set.
Result<NamedEventFd> OpenNamedEvent(std::u16string_view name, bool initialState);
// Lets go of the descriptor and removes the name if nobody else holds it.
void ReleaseNamedEvent(UniqueFd fd, const std::string& path);
// Runs SetEvent's test-and-set of a named event's byte with the other processes kept out.
class NamedEventGuard {
  public:
    NamedEventGuard();
    ~NamedEventGuard();
    NamedEventGuard(const NamedEventGuard&) = delete;
    NamedEventGuard& operator=(const NamedEventGuard&) = delete;

  private:
    UniqueFd lock_;  // none when the directory cannot be had or locked
};

// The place that holds the event directory, by the order above; empty when there is none.
std::string EventPlace();
// The event directory, created when missing; the failure when it cannot be had safely.
Result<std::string> EventDirectory();
// The file name that stands for an event name in the directory.
std::string EventFileName(std::u16string_view name);

}  // namespace device
