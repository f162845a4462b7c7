#include "logind_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "kernel/layer_module.h"
#include "win_error.h"

namespace device {

DWORD RebootThroughLogind(char* detail, std::size_t detailSize) {
    using Entry = DWORD (*)(char*, std::size_t);
    static std::once_flag once;
    static Entry entry = nullptr;
    static char loadError[256] = "";
    std::call_once(once, [] {
        void* module = OpenLayerModule(kLogindModule);
        if (module == nullptr) {
            std::snprintf(loadError, sizeof loadError, "%s", dlerror());
            return;
        }
        entry = reinterpret_cast<Entry>(dlsym(module, "DevicePowerLogindReboot"));
        if (entry == nullptr) std::snprintf(loadError, sizeof loadError, "%s", dlerror());
    });
    if (entry == nullptr) {
        std::snprintf(detail, detailSize, "cannot load %s: %s", kLogindModule, loadError);
        return ERROR_MOD_NOT_FOUND;
    }
    return entry(detail, detailSize);
}

}  // namespace device
