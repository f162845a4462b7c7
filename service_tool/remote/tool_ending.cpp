#include "tool_ending.h"

HANDLE ToolEndingEvent = 0;

BOOL ToolIsEnding() {
    return ToolEndingEvent != 0 && WaitForSingleObject(ToolEndingEvent, 0) == WAIT_OBJECT_0;
}

BOOL PauseUnlessToolEnds(DWORD milliseconds) {
    if (ToolEndingEvent == 0) {
        Sleep(milliseconds);
        return TRUE;
    }
    return WaitForSingleObject(ToolEndingEvent, milliseconds) != WAIT_OBJECT_0;
}
