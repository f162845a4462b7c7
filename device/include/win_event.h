// Events, named and unnamed: CreateEventW, SetEvent, ResetEvent.
#pragma once

#include "win_error.h"
#include "win_types.h"
