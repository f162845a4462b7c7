#include "layer_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace device {
namespace {

std::string ModulePath(const char* file) {
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return file;
    std::string path(program, static_cast<std::size_t>(length));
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
