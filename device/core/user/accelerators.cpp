// Accelerator tables: loaded from resources or built in memory, and matched against keys.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/handle_table.h"
#include "resources/module_resources.h"
#include "window_manager.h"

namespace device::user {
namespace {

std::mutex tablesMutex;
std::unordered_map<HACCEL, std::vector<ACCEL>>& Tables() {
    static std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
    return tables;
}

HACCEL Insert(std::vector<ACCEL> entries) {
    HACCEL handle = NewHandleValue();
    std::lock_guard lock(tablesMutex);
    Tables().emplace(handle, std::move(entries));
    return handle;
}

// A copy of the table's entries, so that no lock is held while they are matched.
Result<std::vector<ACCEL>> EntriesOf(HACCEL table) {
    std::lock_guard lock(tablesMutex);
    auto found = Tables().find(table);
    if (found == Tables().end()) return Failure(ERROR_INVALID_ACCEL_HANDLE);
    return found->second;
}

bool Down(int key) { return GetKeyState(key) < 0; }

}  // namespace
}  // namespace device::user

using namespace device::user;

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    auto found = device::resources::FindEntry(instance, RT_ACCELERATOR, name);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const device::resources::ResourceEntry& entry = found.value();
    // Each entry in a resource is eight bytes: flags, key, command, padding; 0x80 in the flags
    // marks the last one.
    std::vector<ACCEL> entries;
    for (std::size_t at = 0; at + 8 <= entry.size; at += 8) {
        WORD flags = 0, key = 0, command = 0;
        std::memcpy(&flags, entry.data + at, 2);
        std::memcpy(&key, entry.data + at + 2, 2);
        std::memcpy(&command, entry.data + at + 4, 2);
        entries.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), key, command});
        if (flags & 0x80) break;
    }
    return Insert(std::move(entries));
}

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
    if (entries == nullptr || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Insert(std::vector<ACCEL>(entries, entries + count));
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
    auto found = EntriesOf(table);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    int size = static_cast<int>(found.value().size());
    if (entries == nullptr) return size;
    int copied = std::min(size, count);
    std::copy_n(found.value().begin(), copied, entries);
    return copied;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard lock(tablesMutex);
    return Tables().erase(table) != 0 ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG msg) {
    if (msg == nullptr) return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    auto found = EntriesOf(table);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    for (const ACCEL& entry : found.value()) {
        bool matches = false;
        if (entry.fVirt & FVIRTKEY) {
            matches = keyDown && entry.key == msg->wParam &&
                      ((entry.fVirt & FCONTROL) != 0) == Down(VK_CONTROL) &&
                      ((entry.fVirt & FSHIFT) != 0) == Down(VK_SHIFT) &&
                      ((entry.fVirt & FALT) != 0) == Down(VK_MENU);
        } else {
            matches = character && entry.key == msg->wParam &&
                      ((entry.fVirt & FALT) != 0) == (msg->message == WM_SYSCHAR);
        }
        if (!matches) continue;
        if (auto target = WindowOf(window); !target) {
            device::SetLastErrorFrom(target);
            return 0;
        }
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        return 1;
    }
    return 0;
}
