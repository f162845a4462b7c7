#include "own_writes.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>
#include <vector>

namespace device {
namespace {

struct Registry {
    // Held across a whole announced close, so that each listener has at most one close
    // in flight and OwnCloseDone needs no token.
    std::mutex mutex;
    std::vector<std::pair<OwnWriteListener*, DirectoryId>> listeners;
};

// Never destroyed: objects in the handle table may close at exit, after static destructors.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

void AddOwnWriteListener(OwnWriteListener* listener, DirectoryId directory) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.listeners.emplace_back(listener, directory);
}

void RemoveOwnWriteListener(OwnWriteListener* listener) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.listeners, [&](const auto& entry) { return entry.first == listener; });
}

void CloseOwnWriteDescriptor(UniqueFd fd, const std::string& path) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<OwnWriteListener*> told;
    if (!registry.listeners.empty()) {
        std::size_t slash = path.rfind('/');
        std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        struct stat info {};
        if (stat(directory.c_str(), &info) == 0) {
            DirectoryId id{info.st_dev, info.st_ino};
            for (auto& [listener, watched] : registry.listeners) {
                if (watched == id) {
                    listener->OwnCloseStarting(name);
                    told.push_back(listener);
                }
            }
        }
    }
    fd.reset();
    for (OwnWriteListener* listener : told) listener->OwnCloseDone();
}

}  // namespace device
