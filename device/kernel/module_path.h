// Where a program's modules are: the lib folder beside its bin folder, in the build and when
// installed.
#pragma once

#include <string>

namespace device {

// The path of `file` in that folder, or `file` itself when it is not there. The path is spelt
// out because the program's run path does not always reach dlopen: a sanitizer runtime
// intercepts it and becomes the caller whose run path counts.
std::string ModulePath(const char* file);

}  // namespace device
