#include "result.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/trace.h"

namespace device {

void ValueOfFailure(DWORD error) {
    char line[128];
    int length = std::snprintf(line, sizeof line,
                               "device layer: the value of a failed result was taken (error %u)\n",
                               static_cast<unsigned>(error));
    if (length > 0) {
        ssize_t written = write(STDERR_FILENO, line, static_cast<std::size_t>(length));
        (void)written;  // the process ends either way
    }
    Trace("kernel", "the value of a failed result was taken (error %u); ending the process",
          static_cast<unsigned>(error));
    std::abort();
}

}  // namespace device
