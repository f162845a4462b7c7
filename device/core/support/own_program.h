// The running program's own file, as the system names the executable of this process.
#pragma once

#include <optional>
#include <string>

namespace device {

// The executable's full path; nothing when the system does not tell it, or not whole.
std::optional<std::string> OwnProgramPath();

}  // namespace device
