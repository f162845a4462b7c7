// System metrics, the cursor position, and the common controls' initialisation.
#include <atomic>

#include "window_manager.h"

namespace device::user {
namespace {

std::atomic<LONG> cursorX{0};
std::atomic<LONG> cursorY{0};

}  // namespace

void InputCursorMoved(POINT point) {
    cursorX = point.x;
    cursorY = point.y;
}

}  // namespace device::user

using namespace device::user;

int GetSystemMetrics(int index) {
    int value = 0;
    if (CurrentPresenter().SystemMetric(index, &value)) return value;
    switch (index) {
        case SM_CXSCREEN:
            return 640;
        case SM_CYSCREEN:
            return 480;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYCAPTION:
            return 20;
        default:
            return 0;
    }
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = POINT{cursorX.load(), cursorY.load()};
    return TRUE;
}

// The built-in controls need no registration; the call exists because programs make it.
void InitCommonControls() {}
