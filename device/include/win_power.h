// Power management: SetSystemPowerState and the storage sync before a reset.
#pragma once

#include "win_error.h"
#include "win_types.h"
