// The notification area: Shell_NotifyIconW and NOTIFYICONDATAW.
#pragma once

#include "win_error.h"
#include "win_types.h"
