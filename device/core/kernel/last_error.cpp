/*
 * Keeps the last error separately for each thread, so one thread's failure cannot overwrite the
 * code another reads.
 */
#include "support/error_map.h"
#include "win_error.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

namespace device {

DWORD SetLastErrorFromErrno(int errnoValue) {
    DWORD error = ErrorFromErrno(errnoValue);
    SetLastError(error);
    return error;
}

}  // namespace device
