// The 64-bit file position of a handle, for the text-file class's reading and writing.
#pragma once

#include <cstdint>

#include "win_types.h"

namespace device {

std::uint64_t Position(HANDLE file);
void MoveTo(HANDLE file, std::uint64_t position);

}  // namespace device
