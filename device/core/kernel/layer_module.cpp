#include "layer_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/own_program.h"

namespace device {
namespace {

// The module beside the program: in the private folder below bin/'s parent (as installed;
// the build folder's lib/orvlm leads back to its lib/), else in that lib/ itself, else left
// to dlopen's search.
std::string ModulePath(const char* file) {
    std::optional<std::string> program = OwnProgramPath();
    if (!program) return file;
    std::string folder = std::move(*program);
    folder.erase(folder.find_last_of('/') + 1);
    for (const char* below : {"../" ORV_PRIVATE_LIBDIR "/", "../lib/"}) {
        std::string path = folder + below + file;
        if (access(path.c_str(), F_OK) == 0) return path;
    }
    return file;
}

// The modules open now, by dlopen's handle: one install each.
std::mutex installedMutex;
std::vector<void*> installed;

Failure Refuse(void* handle, std::string& why, std::string text, DWORD error) {
    why = std::move(text);
    dlclose(handle);
    return Failure(error);
}

}  // namespace

Result<OpenedLayerModule> OpenLayerModule(const char* file, LayerModuleKind kind,
                                          std::uint32_t size, std::string& why) {
    void* handle = dlopen(ModulePath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : "not loadable";
        return Failure(ERROR_MOD_NOT_FOUND);
    }
    std::lock_guard lock(installedMutex);
    // dlopen of a mapped module gives its handle again (and counts one more reference).
    if (std::find(installed.begin(), installed.end(), handle) != installed.end()) {
        return Refuse(handle, why, "installed already", ERROR_ALREADY_EXISTS);
    }
    auto entry = reinterpret_cast<LayerModuleEntry>(dlsym(handle, kLayerModuleEntry));
    LayerModuleHead* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr) {
        return Refuse(handle, why, std::string("no table from an entry ") + kLayerModuleEntry,
                      ERROR_PROC_NOT_FOUND);
    }
    if (table->abi != kLayerModuleAbi || table->size != size || table->kind != kind) {
        return Refuse(handle, why,
                      "its table is ABI " + std::to_string(table->abi) + ", " +
                          std::to_string(table->size) + " bytes, kind " +
                          std::to_string(static_cast<std::uint32_t>(table->kind)) +
                          "; this program needs ABI " + std::to_string(kLayerModuleAbi) + ", " +
                          std::to_string(size) + " bytes, kind " +
                          std::to_string(static_cast<std::uint32_t>(kind)),
                      ERROR_MOD_NOT_FOUND);
    }
    installed.push_back(handle);
    return OpenedLayerModule{handle, table};
}

void CloseLayerModule(const OpenedLayerModule& module) {
    {
        std::lock_guard lock(installedMutex);
        std::erase(installed, module.handle);
    }
    dlclose(module.handle);
}

}  // namespace device
