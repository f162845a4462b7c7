// The controller's platform interface as this layer provides it.
#pragma once

#include "win_change_notify.h"
#include "win_error.h"
#include "win_event.h"
#include "win_files.h"
#include "win_kernel.h"
#include "win_power.h"
#include "win_shell.h"
#include "win_thread.h"
#include "win_types.h"
#include "win_user.h"
