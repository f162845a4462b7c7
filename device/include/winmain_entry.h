// The entry of a windowed program and what the start-up around it provides.
//
// Start-up (main) calls WinMain with the program's own module handle, no previous instance,
// the process arguments as one command line (joined by blanks, an argument with white space
// in double quotes) and SW_SHOWDEFAULT. SIGTERM, SIGINT and SIGHUP do not end the process
// directly: each becomes a close request (WM_CLOSE) to every top-level window that has no
// owner, delivered by the message loop, so the program ends its own orderly way; one sent
// during the start-up, from before the first constructor, waits for the loop. WinMain's
// result is the exit status.
#pragma once

#include "win_types.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine,
                   int showCommand);
