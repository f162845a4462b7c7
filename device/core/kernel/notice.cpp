#include "notice.h"

#include <errno.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "support/trace.h"

namespace device {

void Notice(const char* area, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Trace(area, "%s", text);
    if (isatty(STDERR_FILENO) != 1) return;
    std::string line = std::string(program_invocation_short_name) + ": " + text + "\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;  // like a trace line, a lost notice must not disturb the caller
}

}  // namespace device
