// One table that maps errno values to the platform's error codes.
#pragma once

#include "win_types.h"

namespace device {

DWORD ErrorFromErrno(int errnoValue);
// Sets the last error from errno and returns it; the kernel's, beside the last error itself
// (kernel/last_error.cpp), so that the table stays free of any state.
DWORD SetLastErrorFromErrno(int errnoValue);

}  // namespace device
