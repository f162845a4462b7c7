/*
 * Finds a module from the running executable's link, whatever the working directory:
 * /opt/x/bin/tool gives /opt/x/bin/../lib/file, and the bare name when that cannot be found.
 */
#include "module_path.h"

#include <sys/stat.h>
#include <unistd.h>

namespace device {

std::string ModulePath(const char* file) {
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return file;
    std::string path(program, static_cast<size_t>(length));
    path.erase(path.find_last_of('/') + 1);
    path += "../lib/";
    path += file;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? path : std::string(file);
}

}  // namespace device
