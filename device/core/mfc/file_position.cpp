/*
 * Reads and sets a 64-bit file position through SetFilePointer, which takes and returns it as two
 * 32-bit halves.
 */
#include "file_position.h"

#include "win_files.h"

namespace device {

std::uint64_t Position(HANDLE file) {
    LONG high = 0;
    DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    // The cast to DWORD keeps a high half with its top bit set from being sign-extended.
    return (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
}

void MoveTo(HANDLE file, std::uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    SetFilePointer(file, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
}

}  // namespace device
