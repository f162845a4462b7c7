#include "melorin.h"

const char* CheckLevels(const MelorinOptions& options, LONG* volumeLevel, LONG* balanceLevel) {
    // The ranges exactly; the products below then never leave 32 bits.
    if (options.volume < 0 || options.volume > 100) return "Error: Wrong volume parameter\r\n";
    if (options.balance < -100 || options.balance > 100) {
        return "Error: Wrong balance parameter\r\n";
    }
    *volumeLevel = static_cast<LONG>((static_cast<ULONG>(options.volume) - 100u) * 100u);
    *balanceLevel = static_cast<LONG>(static_cast<ULONG>(options.balance) * 100u);
    if (*volumeLevel != 0 && *balanceLevel != 0) {
        return "Error: Can not specify volume and balance at the same time\r\n";
    }
    return nullptr;
}
