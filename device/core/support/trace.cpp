#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/unique_fd.h"

namespace device {

bool TraceEnabled() {
    const char* path = std::getenv("DEVICE_TRACE");
    return path != nullptr && *path != '\0';
}

void Trace(const char* area, const char* format, ...) {
    const char* path = std::getenv("DEVICE_TRACE");
    if (path == nullptr || *path == '\0') return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = std::to_string(getpid()) + " " + area + " " + text + "\n";
    UniqueFd fd(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) return;
    ssize_t written = write(fd.get(), line.data(), line.size());
    (void)written;  // a lost trace line must never disturb the caller
}

}  // namespace device
