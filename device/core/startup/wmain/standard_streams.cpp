#include "standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kernel/unique_fd.h"
#include "support/trace.h"

namespace device {

void KeepStandardStreams() {
    // A descriptor 0, 1 or 2 that is closed would be handed to the next file the process opens
    // (an event's FIFO, a lock, the audio file), and output would go there. Standard output is
    // held by a descriptor that refuses writes, so that its writes fail as they would have.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        UniqueFd held(open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR));
        if (held.get() == fd) {
            (void)held.release();  // the lowest free number is the standard one: it stays open
        } else if (held.valid()) {
            dup2(held.get(), fd);
        }
        Trace("startup", "descriptor %d was closed; /dev/null holds it", fd);
    }
    // Output into a pipe whose reader has gone fails the write instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

int StatusAfterOutput(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    Trace("startup", "standard output could not be written; ending with status 1");
    return status == 0 ? 1 : status;
}

}  // namespace device
