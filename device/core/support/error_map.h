// One table that maps errno values to the platform's error codes.
#pragma once

#include "win_types.h"

namespace device {

DWORD ErrorFromErrno(int errnoValue);
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno(int errnoValue);

}  // namespace device
