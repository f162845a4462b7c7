// FindResourceW, LoadResource, LockResource, SizeofResource and LoadStringW over the
// registered .res images.
#include "module_resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/handle_table.h"
#include "support/trace.h"
#include "win_user.h"

namespace device::resources {
namespace {

// entries and entryHandles run in parallel: entryHandles[i] is the HRSRC of entries[i], so both
// must grow together and keep their order.
struct Module {
    HMODULE handle = 0;
    std::vector<ResourceEntry> entries;
    std::vector<HRSRC> entryHandles;
};

// The mutex guards all the other fields. byHandle spans the modules, which is why LoadResource and
// SizeofResource can ignore their module argument.
struct Registry {
    std::mutex mutex;
    std::vector<Module> modules;
    HMODULE mainModule = 0;
    // HRSRC and HGLOBAL of one resource share the same value: the data is never moved.
    std::unordered_map<HANDLE, ResourceEntry> byHandle;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The caller holds the mutex, here and in the other functions ending in Locked; std::mutex is not
// recursive, so they must not take it again. The handle is made on first demand, so
// GetModuleHandleW returns the same value before and after the program's image is registered.
HMODULE MainModuleLocked(Registry& registry) {
    if (registry.mainModule == 0) registry.mainModule = NewHandleValue();
    return registry.mainModule;
}

// Returns null for an unknown handle, and for the main module while nothing is registered. The
// pointer leads into registry.modules, which a later registration may reallocate, so it must not
// be used after the mutex is released.
const Module* ModuleLocked(Registry& registry, HMODULE module) {
    if (module == 0) module = MainModuleLocked(registry);
    for (const Module& m : registry.modules) {
        if (m.handle == module) return &m;
    }
    return nullptr;
}

// Lower is better. The low ten bits are the primary language, and zero there is neutral whatever
// the sublanguage: 1033 ranks 0, 0x0400 ranks 1 and 1031 ranks 2.
int LanguageRank(WORD language) {
    if (language == kPreferredLanguage) return 0;
    if ((language & 0x3FF) == 0) return 1;
    return 2;
}

// The index of the best entry.
Result<std::size_t> FindLocked(const Module* module, const ResourceName& type,
                               const ResourceName& name) {
    if (module == nullptr) return Failure(ERROR_RESOURCE_DATA_NOT_FOUND);
    bool typeSeen = false;
    int best = -1;
    for (std::size_t i = 0; i < module->entries.size(); ++i) {
        const ResourceEntry& entry = module->entries[i];
        if (!SameName(entry.type, type)) continue;
        typeSeen = true;
        if (!SameName(entry.name, name)) continue;
        // The strict comparison keeps the earlier of two equal ranks. With entries in the
        // languages 1031, 0 and 1033, best moves from the first to the second to the third.
        if (best < 0 ||
            LanguageRank(entry.language) < LanguageRank(module->entries[best].language)) {
            best = static_cast<int>(i);
        }
    }
    if (best < 0)
        return Failure(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return static_cast<std::size_t>(best);
}

}  // namespace

HMODULE RegisterModuleResources(const void* image, std::size_t size) {
    Module module;
    // Parsed before the lock is taken and before anything is registered, so a malformed image
    // leaves no trace in the registry and does not use up the place of the main module.
    if (!ParseResFile(image, size, &module.entries)) {
        Trace("user", "resource image of %zu bytes is malformed", size);
        return 0;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    module.handle = registry.modules.empty() ? MainModuleLocked(registry) : NewHandleValue();
    for (const ResourceEntry& entry : module.entries) {
        HRSRC handle = NewHandleValue();
        module.entryHandles.push_back(handle);
        // The map holds its own copy of the entry, so lookups by handle do not depend on where the
        // modules vector keeps its elements.
        registry.byHandle.emplace(handle, entry);
    }
    HMODULE handle = module.handle;
    registry.modules.push_back(std::move(module));
    return handle;
}

Result<ResourceEntry> FindEntry(HMODULE module, const WCHAR* type, const WCHAR* name) {
    if (type == nullptr || name == nullptr) return Failure(ERROR_INVALID_PARAMETER);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const Module* m = ModuleLocked(registry, module);
    // For an unknown module m is null; FindLocked then fails and DEVICE_TRY returns that failure,
    // so the next line is not reached.
    std::size_t index = DEVICE_TRY(FindLocked(m, NameFromArgument(type), NameFromArgument(name)));
    // The entry is returned by value and stays usable after the lock is released.
    return m->entries[index];
}

Result<ResourceEntry> FindEntryByOrdinal(HMODULE module, WORD type, WORD name) {
    return FindEntry(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(name));
}

}  // namespace device::resources

using device::resources::TheRegistry;

// Only the null name is served; a named module fails with ERROR_FILE_NOT_FOUND, even if its
// resources are registered.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName != nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    return device::resources::MainModuleLocked(registry);
}

// Takes name before type, the reverse of FindEntry and FindResourceExW.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto* m = device::resources::ModuleLocked(registry, module);
    auto index = device::resources::FindLocked(m, device::resources::NameFromArgument(type),
                                               device::resources::NameFromArgument(name));
    // A null m ends here too, since FindLocked fails for it.
    if (!index) {
        device::SetLastErrorFrom(index);
        return 0;
    }
    return m->entryHandles[index.value()];
}

// The language must match exactly, with no fallback to the preferred or neutral one. In a known
// module a missing type or name gives the same ERROR_RESOURCE_LANG_NOT_FOUND as a missing
// language.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
    if (type == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto* m = device::resources::ModuleLocked(registry, module);
    if (m == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    auto wantedType = device::resources::NameFromArgument(type);
    auto wantedName = device::resources::NameFromArgument(name);
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
        const auto& entry = m->entries[i];
        if (SameName(entry.type, wantedType) && SameName(entry.name, wantedName) &&
            entry.language == language) {
            return m->entryHandles[i];
        }
    }
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.byHandle.count(resource) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Nothing is loaded or copied: the HRSRC, once known to be registered, serves as the HGLOBAL.
    return resource;
}

// Gives null for an unknown handle and leaves the last error as it was.
LPVOID LockResource(HGLOBAL data) {
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.byHandle.find(data);
    if (found == registry.byHandle.end()) return nullptr;
    // The cast only fits the platform's signature. The pointer leads to the shared resource data,
    // not to a copy, so callers must treat it as read-only.
    return const_cast<BYTE*>(found->second.data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    auto& registry = device::resources::TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.byHandle.find(resource);
    if (found == registry.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found->second.size;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
    if (buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Strings live in blocks of sixteen: block id / 16 + 1, each string a length and its units.
    if (id > 0xFFFF) {
        if (size > 0) buffer[0] = 0;
        return 0;
    }
    // String 37 is in block 37 / 16 + 1 = 3, at index 37 % 16 = 5. The largest id, 65535, gives
    // block 4096, so the cast loses nothing. The lookup takes and releases the registry mutex
    // itself, so it must not be held here.
    auto found = device::resources::FindEntryByOrdinal(instance, 6, static_cast<WORD>(id / 16 + 1));
    if (!found) {
        device::SetLastErrorFrom(found);
        if (size > 0) buffer[0] = 0;
        return 0;
    }
    const device::resources::ResourceEntry& block = found.value();
    std::size_t at = 0;
    // The strings have no index table, so those before the wanted one are stepped over by their
    // lengths.
    for (UINT index = 0; index <= id % 16; ++index) {
        WORD length = 0;
        // Checked before the length is read, as the check below is made before the text is used,
        // so a block that ends early counts as a missing string.
        if (at + 2 > block.size) break;
        std::memcpy(&length, block.data + at, 2);
        const BYTE* text = block.data + at + 2;
        // A string of 3 units moves at by 2 + 3 * 2 = 8 bytes, to the length of the next one.
        at += 2 + std::size_t{length} * 2;
        if (at > block.size) break;
        if (index != id % 16) continue;
        // An empty slot is how a block marks an id without a string, so it is reported as not
        // found.
        if (length == 0) break;
        // The text in the block has no terminating zero; the caller has to go by the returned
        // length. The buffer must have room for a pointer.
        if (size == 0) {
            // The platform's read-only form: the buffer receives a pointer to the text itself.
            *reinterpret_cast<const WCHAR**>(buffer) = reinterpret_cast<const WCHAR*>(text);
            return length;
        }
        // One unit is kept for the zero: a string of 10 units in a buffer of 8 gives 7 units, and
        // 7 is returned.
        int copied = std::min<int>(length, size - 1);
        std::memcpy(buffer, text, static_cast<std::size_t>(copied) * 2);
        buffer[copied] = 0;
        return copied;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (size > 0) buffer[0] = 0;
    return 0;
}
