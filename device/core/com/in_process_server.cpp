#include "in_process_server.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/device_path.h"
#include "kernel/layer_module.h"
#include "kernel/wait_abort_signals.h"
#include "layer_services.h"
#include "support/error_map.h"
#include "support/trace.h"

namespace device {
namespace {

void TraceText(const char* area, const char* text) { Trace(area, "%s", text); }

const LayerServices kServices = {
    .traceEnabled = TraceEnabled,
    .trace = TraceText,
    .armWaitAbortSignals = ArmWaitAbortSignals,
    .disarmWaitAbortSignals = DisarmWaitAbortSignals,
    .waitAbortSignalFd = WaitAbortSignalFd,
    .waitAbortSignalReceived = WaitAbortSignalReceived,
    .getLastError = GetLastError,
    .setLastError = SetLastError,
    .errorFromErrno = ErrorFromErrno,
    .linuxPathFromDevicePath = LinuxPathFromDevicePath,
};

struct LoadedModule {
    const char* file;
    ModuleCreateInstance create;
};

std::mutex modulesMutex;
std::vector<LoadedModule> loadedModules;

// The module's entry, loading the module on first use; null when it cannot be had.
ModuleCreateInstance EntryOf(const char* module, HRESULT* failure) {
    std::lock_guard lock(modulesMutex);
    for (const LoadedModule& loaded : loadedModules) {
        if (std::strcmp(loaded.file, module) == 0) return loaded.create;
    }
    // Never closed: GStreamer cannot be unloaded, and its threads may outlive the last object.
    void* handle = OpenLayerModule(module);
    if (handle == nullptr) {
        Trace("com", "module %s not loaded: %s", module, dlerror());
        *failure = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto create = reinterpret_cast<ModuleCreateInstance>(dlsym(handle, kModuleEntry));
    if (create == nullptr) {
        Trace("com", "module %s has no entry %s", module, kModuleEntry);
        *failure = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    Trace("com", "module %s loaded", module);
    loadedModules.push_back({module, create});
    return create;
}

}  // namespace

HRESULT CreateModuleInstance(const char* module, REFCLSID clsid, REFIID iid, void** object) {
    HRESULT failure = E_FAIL;
    ModuleCreateInstance create = EntryOf(module, &failure);
    if (create == nullptr) return failure;
    return create(&kServices, clsid, iid, object);
}

}  // namespace device
