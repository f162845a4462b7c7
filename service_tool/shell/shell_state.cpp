// The shell's process-wide state.
#include "shell.h"

HINSTANCE ModuleHandle = 0;
NOTIFYICONDATAW TrayIconRecord = {};
WCHAR WatchDirectoryBuffer[256] = TEXT("\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\");
HANDLE WatcherThread = 0;
