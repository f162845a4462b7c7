// The wide-character program entry on Win32: the C runtime calls wmain (-municode); the
// start-up sets standard output to binary mode first, so "\r\n" reaches it unchanged.
#pragma once

#include <windows.h>

int wmain(int argc, WCHAR* argv[]);
