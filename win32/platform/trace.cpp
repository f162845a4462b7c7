// The layer's trace on Win32: DEVICE_TRACE=FILE appends "<pid> <area> <text>\n", one write a
// line, as on Linux.
#include "support/trace.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace device {

bool TraceEnabled() {
    const char* file = std::getenv("DEVICE_TRACE");
    return file != nullptr && *file != '\0';
}

// Tracing fails silently: if the text cannot be formatted or the file cannot be opened, the line
// is dropped and the caller goes on.
void Trace(const char* area, const char* format, ...) {
    if (!TraceEnabled()) return;
    char line[1024];
    int length = std::snprintf(line, sizeof line, "%lu %s ",
                               static_cast<unsigned long>(GetCurrentProcessId()), area);
    va_list args;
    va_start(args, format);
    // One byte beyond the terminator is held back for the newline.
    int more = std::vsnprintf(line + length, sizeof line - static_cast<std::size_t>(length) - 1,
                              format, args);
    va_end(args);
    if (more < 0) return;
    // vsnprintf returns the length it wanted, not what it stored, so a long text is cut to 1022
    // characters before the newline is added.
    length = std::min<int>(length + more, static_cast<int>(sizeof line) - 2);
    line[length++] = '\n';
    // Append access makes each write land at the file's end, so processes sharing the file do not
    // overwrite each other's lines.
    HANDLE file = CreateFileA(std::getenv("DEVICE_TRACE"), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

}  // namespace device
