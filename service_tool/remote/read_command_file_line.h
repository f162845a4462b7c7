// The first line of the command file, read in bounded memory whatever the file holds.
#pragma once

#include "mfc_stdio_file.h"
#include "remote_command.h"

struct CommandFileLine {
    // The first units of the line, as many as a log message can hold.
    CString start;
    // The action keyword tested last of those that occur anywhere in the whole line, or None.
    RemoteCommand command = None;
};

// Reads the line at the current position of an open file, piece by piece. The line ends at
// its line feed, at a zero code unit or at the end of the file, as ReadString's does.
CommandFileLine ReadCommandFileLine(CStdioFile& file);
