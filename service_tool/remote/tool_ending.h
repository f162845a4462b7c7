// The tool's end as the remote service sees it: the shell sets a manual-reset event once its
// message loop has ended, and waits for the watcher thread to stop at one of the points below.
//
// A processing that has not yet reset the command file stops at its next pause or at the
// reset and leaves the file whole; one that has reset it carries its action out first, so
// "standby" in the file always means the action was carried out.
#pragma once

#include "windows.h"

// Made by the shell before the watcher starts; 0 where nobody ends the service this way (a
// program that runs the processor by itself).
extern HANDLE ToolEndingEvent;

// TRUE once the tool is ending.
BOOL ToolIsEnding();

// Pauses for the time given, or less when the tool begins ending meanwhile: then FALSE.
BOOL PauseUnlessToolEnds(DWORD milliseconds);
