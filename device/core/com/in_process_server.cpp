/*
 * Creates objects through modules loaded on demand. The first request for a module installs it and
 * hands it the layer's services; later requests find its table in a list shared by all threads.
 */
#include "in_process_server.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/device_path.h"
#include "kernel/layer_module.h"
#include "kernel/wait_abort_signals.h"
#include "layer_services.h"
#include "support/trace.h"

namespace device {
namespace {

const LayerServices kServices = {
    .armWaitAbortSignals = ArmWaitAbortSignals,
    .disarmWaitAbortSignals = DisarmWaitAbortSignals,
    .waitAbortSignalReceived = WaitAbortSignalReceived,
    .getLastError = GetLastError,
    .linuxPathFromDevicePath = LinuxPathFromDevicePath,
};

struct LoadedModule {
    const char* file;
    const MediaModuleTable* table;
};

std::mutex modulesMutex;
std::vector<LoadedModule> loadedModules;

// The module's table, installing the module on first use; null when it cannot be had.
const MediaModuleTable* TableOf(const char* module, HRESULT* failure) {
    // Held through the installation too, so two threads asking at once cannot both install the
    // module.
    std::lock_guard lock(modulesMutex);
    for (const LoadedModule& loaded : loadedModules) {
        if (std::strcmp(loaded.file, module) == 0) return loaded.table;
    }
    // Never closed: GStreamer cannot be unloaded, and its threads may outlive the last object.
    std::string why;
    auto installed = InstallLayerModule<MediaModuleTable>(module, &kServices, why);
    // A failure is not remembered, so the next request tries the module again.
    if (!installed) {
        Trace("com", "module %s not loaded: %s", module, why.c_str());
        *failure = HRESULT_FROM_WIN32(installed.error());
        return nullptr;
    }
    Trace("com", "module %s loaded", module);
    // The list keeps the name's pointer, not a copy, so the name must last as long as the process,
    // as the class table's literals do.
    loadedModules.push_back({module, installed.value().table});
    return installed.value().table;
}

}  // namespace

HRESULT CreateModuleInstance(const char* module, REFCLSID clsid, REFIID iid, void** object) {
    HRESULT failure = E_FAIL;
    const MediaModuleTable* table = TableOf(module, &failure);
    if (table == nullptr) return failure;
    // The lock is already released here, so making an object does not hold up other threads'
    // lookups.
    return table->createInstance(clsid, iid, object);
}

}  // namespace device
