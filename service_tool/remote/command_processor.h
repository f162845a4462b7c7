// The command file processor: one request made through the command file.
#pragma once

#include "mfc_string.h"

// Waits until the file is free (at most five one-second pauses), reads its first line,
// recognises the keyword, resets the file to "standby" after an action keyword and carries the
// action out; every step goes to the event log. Returns 1 when the file could be opened for
// reading, else 0. When fileRewritten is given it receives TRUE exactly when this call
// reopened the file for the reset: after "standby" was written, and also after a write that
// failed (then the file keeps its command, or reads "standby" when only the flush failed, and
// the log says "Error: Write file (<path>).").
// Else FALSE. A close that wrote nothing is no change of the directory (win_change_notify.h).
// Once the tool is ending (tool_ending.h) it stops at its next pause, or before the reset,
// and leaves the file whole; after the reset it carries the action out. A device reset is not
// requested while the file keeps its command, as it would fire again after the boot.
int ExecuteStateCommand(CString commandFilePath, BOOL* fileRewritten = nullptr);
