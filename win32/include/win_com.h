// COM as Win32 has it.
#pragma once

#include <objbase.h>
#include <windows.h>
