// The reset of the command file to "standby" after an action keyword.
#pragma once

#include "mfc_string.h"

enum ResetOutcome {
    ResetDone,         // the file holds exactly "standby" and a line feed, on storage
    ResetNotOpened,    // the file could not be opened for writing; it is untouched
    ResetWriteFailed,  // opened, but the write, the cut or the flush failed
};

// Writes "standby" and a line feed (UTF-16LE) over the start of the file and then cuts the file
// behind them. The command is overwritten only by its replacement, so at no instant is the
// file empty: not when the tool ends in the middle, not when the storage is full (the rewrite
// reuses the file's own storage). A missing file is created.
ResetOutcome ResetCommandFile(const CString& path);
