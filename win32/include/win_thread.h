// On Win32 the system's own windows.h declares these calls.
#pragma once

#include <windows.h>
