// Directory change notification: FindFirstChangeNotificationW and its companions.
#pragma once

#include "win_error.h"
#include "win_types.h"
