/*
 * Loads the logind module on the first request and passes the reboot call to the function in its
 * table.
 */
#include "logind_module.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "win_error.h"

namespace device {

DWORD RebootThroughLogind(char* detail, std::size_t detailSize) {
    static std::once_flag once;
    static const LogindModuleTable* table = nullptr;
    static std::string loadError;
    // A failed load is not tried again: table stays null, and later calls report the same
    // loadError. call_once also makes concurrent first callers wait for the result.
    std::call_once(once, [] {
        auto module = InstallLayerModule<LogindModuleTable>(kLogindModule, nullptr, loadError);
        if (module) table = module.value().table;
    });
    if (table == nullptr) {
        std::snprintf(detail, detailSize, "cannot load %s: %s", kLogindModule, loadError.c_str());
        return ERROR_MOD_NOT_FOUND;
    }
    return table->reboot(detail, detailSize);
}

}  // namespace device
