// The windowed program's start-up on Win32: the C runtime calls wWinMain (-municode), which
// hands the program's entry the same arguments the device's start-up gives it.
#include "winmain_entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine,
                    int showCommand) {
    return DeviceWinMain(instance, previousInstance, commandLine, showCommand);
}
