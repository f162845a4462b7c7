#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    // The line is made on the stack, not the heap: a thread's first trace line is often its
    // first allocation. The text keeps at most 2047 bytes.
    constexpr std::size_t kHeadRoom = 256;
    constexpr std::size_t kTextRoom = 2048;
    char line[kHeadRoom + kTextRoom];
    char text[kTextRoom];
    int head = std::snprintf(line, kHeadRoom, "%d %s ", static_cast<int>(getpid()), area);
    const bool headFits = head >= 0 && static_cast<std::size_t>(head) < kHeadRoom;
    va_list args;
    va_start(args, format);
    char* start = headFits ? line + head : text;
    start[0] = '\0';
    std::vsnprintf(start, kTextRoom, format, args);
    va_end(args);
    std::size_t length = strnlen(start, kTextRoom - 1);
    std::string longLine;  // only for an area name longer than the head's room
    const char* data = line;
    if (headFits) {
        length += static_cast<std::size_t>(head);
        line[length++] = '\n';
    } else {
        longLine = std::to_string(getpid()) + " " + area + " " + text + "\n";
        data = longLine.data();
        length = longLine.size();
    }
    UniqueFd fd(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) return;
    ssize_t sent = write(fd.get(), data, length);
    (void)sent;  // a lost trace line must never disturb the caller
}

}  // namespace device
