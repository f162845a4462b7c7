// Threads: CreateThread and the thread start-routine convention.
#pragma once

#include "win_error.h"
#include "win_types.h"
