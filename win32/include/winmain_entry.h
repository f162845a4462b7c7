// The entry of a windowed program on Win32: the start-up's wWinMain calls the program's WinMain
// with the wide command line (the device's entry takes LPWSTR; the desktop's WinMain takes an
// ANSI one, so the program's entry is given its own name here).
#pragma once

#include <windows.h>

#define WinMain DeviceWinMain
int WINAPI DeviceWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine,
                         int showCommand);
