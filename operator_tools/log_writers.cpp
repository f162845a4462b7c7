#include "log_writers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace operator_tools {
namespace {

// The open flags of one descriptor, from its fdinfo ("flags:\t0100001", octal).
long FlagsOf(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string field;
    while (in >> field) {
        if (field == "flags:") {
            std::string value;
            in >> value;
            return std::strtol(value.c_str(), nullptr, 8);
        }
    }
    return O_RDONLY;
}

std::string NameOf(const std::string& process) {
    std::ifstream in(process + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

std::vector<std::string> WritersOf(const std::string& path, const std::string& procRoot) {
    std::vector<std::pair<long, std::string>> writers;
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return {};
    DIR* processes = opendir(procRoot.c_str());
    if (processes == nullptr) return {};
    while (dirent* entry = readdir(processes)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
        std::string process = procRoot + "/" + entry->d_name;
        DIR* descriptors = opendir((process + "/fd").c_str());
        if (descriptors == nullptr) continue;  // another user's process
        while (dirent* fd = readdir(descriptors)) {
            if (fd->d_name[0] == '.') continue;
            struct stat open {};
            if (stat((process + "/fd/" + fd->d_name).c_str(), &open) != 0 ||
                open.st_dev != file.st_dev || open.st_ino != file.st_ino) {
                continue;
            }
            if ((FlagsOf(process + "/fdinfo/" + fd->d_name) & O_ACCMODE) != O_RDONLY) {
                writers.emplace_back(pid,
                                     "pid " + std::to_string(pid) + " (" + NameOf(process) + ")");
                break;
            }
        }
        closedir(descriptors);
    }
    closedir(processes);
    std::sort(writers.begin(), writers.end());
    std::vector<std::string> names;
    for (auto& writer : writers) names.push_back(std::move(writer.second));
    return names;
}

}  // namespace operator_tools
