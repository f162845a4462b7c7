// The controller's platform interface as this layer provides it.
#pragma once

#include "win_error.h"
#include "win_files.h"
#include "win_kernel.h"
#include "win_types.h"
