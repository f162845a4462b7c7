// StrellSim's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rdx_protocol.h"

namespace strellsim {

struct Options {
    std::string socketPath;  // the library's default endpoint when --socket is not given
    rdx::NetId netId{{5, 10, 20, 30, 1, 1}};
    std::string recordFile;  // empty: no record
    std::int32_t failAddress = 0;
    std::int32_t failWrite = 0;
    bool hang = false;
    bool help = false;
};

extern const char kUsage[];

// The options, or nothing with a message in error for a command line that cannot be used.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error);

}  // namespace strellsim
