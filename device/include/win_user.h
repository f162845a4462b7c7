// Windows, dialogs, messages, menus, accelerators, resources and system metrics.
#pragma once

#include "win_error.h"
#include "win_types.h"
