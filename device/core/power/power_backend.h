// Where a reset request goes: the backend named by DEVICE_POWER.
#pragma once

#include <string>

namespace device {

struct PowerBackend {
    enum class Kind { Reboot, Logind, Record, Invalid };
    Kind kind;
    std::string recordFile;  // Record only
};

// Reads a DEVICE_POWER value: unset or empty is Reboot, "reboot" too, "logind" is Logind,
// "record:FILE" is Record with a non-empty FILE; everything else is Invalid.
PowerBackend ParsePowerBackend(const char* value);

}  // namespace device
