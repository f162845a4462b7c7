#include "handle_table.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace device {
namespace {

std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<HANDLE, std::shared_ptr<KernelObject>>& Table() {
    static std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> table;
    return table;
}

}  // namespace

HANDLE NewHandleValue() {
    // Multiples of four, as the platform's handles are; the counter wraps long after any
    // realistic process life, skipping the two reserved values.
    static std::atomic<HANDLE> next{0x100};
    HANDLE value;
    do {
        value = next.fetch_add(4);
    } while (value == 0 || value == INVALID_HANDLE_VALUE);
    return value;
}

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
    HANDLE handle = NewHandleValue();
    std::lock_guard lock(TableMutex());
    Table().emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    std::lock_guard lock(TableMutex());
    auto found = Table().find(handle);
    return found == Table().end() ? nullptr : found->second;
}

bool RemoveObject(HANDLE handle) {
    std::shared_ptr<KernelObject> removed;
    {
        std::lock_guard lock(TableMutex());
        auto found = Table().find(handle);
        if (found == Table().end()) return false;
        removed = std::move(found->second);
        Table().erase(found);
    }
    return true;  // the object is destroyed here, outside the lock, if this was the last holder
}

}  // namespace device
