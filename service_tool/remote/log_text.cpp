#include <cstdarg>

#include "event_log.h"

CString FormatLogText(LPCWSTR format, ...) {
    CString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    return text.Left(kMaxLogMessageLength);
}
