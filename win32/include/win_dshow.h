// The filter graph as Win32 has it (DirectShow).
#pragma once

#include <dshow.h>
#include <windows.h>
