// The event log: one time-stamped UTF-16LE line per call, "(dd/mm/YYYY HH:MM:SS): message".
#pragma once

#include "mfc_string.h"

// Appends one line to the log and returns once it is on storage or has been dropped (the log
// cannot be opened, or a writer holds it open). Reports nothing.
void WriteLog(CString message);

// The most characters of a formatted message that reach the log.
inline constexpr int kMaxLogMessageLength = 1023;

// A log message formatted like CString::Format, of which at most the first
// kMaxLogMessageLength characters are kept.
CString FormatLogText(LPCWSTR format, ...);
