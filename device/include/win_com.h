// COM: initialisation, CoCreateInstance, IUnknown and identifiers.
#pragma once

#include "win_error.h"
#include "win_types.h"
