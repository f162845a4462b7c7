/*
 * Turns the text of the power setting into a backend kind by exact, case-sensitive comparison, so
 * "Reboot" is Invalid.
 */
#include "power_backend.h"

#include <string_view>

namespace device {

PowerBackend ParsePowerBackend(const char* value) {
    if (value == nullptr || *value == '\0') return {PowerBackend::Kind::Reboot, {}};
    std::string_view text(value);
    if (text == "reboot") return {PowerBackend::Kind::Reboot, {}};
    if (text == "logind") return {PowerBackend::Kind::Logind, {}};
    constexpr std::string_view kRecord = "record:";
    // "record:/tmp/r" gives the file "/tmp/r"; a bare "record:" names no file and falls through to
    // Invalid.
    if (text.starts_with(kRecord) && text.size() > kRecord.size()) {
        return {PowerBackend::Kind::Record, std::string(text.substr(kRecord.size()))};
    }
    return {PowerBackend::Kind::Invalid, {}};
}

}  // namespace device
