#include "layer_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "support/own_program.h"

namespace device {
namespace {

std::string ModulePath(const char* file) {
    std::optional<std::string> program = OwnProgramPath();
    if (!program) return file;
    std::string path = std::move(*program);
    path.erase(path.find_last_of('/') + 1);
    path += "../lib/";
    path += file;
    return access(path.c_str(), F_OK) == 0 ? path : std::string(file);
}

}  // namespace

void* OpenLayerModule(const char* file) {
    return dlopen(ModulePath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace device
