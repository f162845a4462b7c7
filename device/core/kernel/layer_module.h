// The layer's own modules (the X11 and status notifier presenters, the filter graph, the reset
// through logind): shared libraries in lib/ beside the program's bin/, loaded only when their
// part is needed.
//
// Every module has one shape: one exported C entry, kLayerModuleEntry, that returns the
// module's table. A table begins with a LayerModuleHead (the ABI the module was built for, the
// table's own size, the kind of module), then holds the slot where the core hands in the
// layer's services the module uses (`layer`), then the module's functions. The core reads the
// head before it hands anything in or calls anything: a module of another build is refused,
// never called; its caller reports it as a module it cannot load. A module is installed once:
// while it is, opening it again is refused.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/result.h"

namespace device {

// Raised whenever a table, a service table or the head changes shape.
inline constexpr std::uint32_t kLayerModuleAbi = 1;
inline constexpr char kLayerModuleEntry[] = "DeviceLayerModule";

enum class LayerModuleKind : std::uint32_t { Presenter = 1, Media = 2, Logind = 3 };

struct LayerModuleHead {
    std::uint32_t abi;   // kLayerModuleAbi of the module's build
    std::uint32_t size;  // sizeof the whole table
    LayerModuleKind kind;
};

// The entry: the module's table, which lives as long as the module is mapped; nothing else of
// the module runs before the core has handed in the services.
using LayerModuleEntry = LayerModuleHead* (*)() noexcept;

struct OpenedLayerModule {
    void* handle = nullptr;  // dlopen's
    LayerModuleHead* table = nullptr;
};

// Opens the module `file` and checks its table: of `kind`, this build's ABI and `size`. A
// failure says why in `why`, for the caller's report (its trace line names the module):
//   ERROR_MOD_NOT_FOUND   the module cannot be loaded, or its table is of another ABI, size
//                         or kind (it is closed again)
//   ERROR_PROC_NOT_FOUND  it has no entry, or its entry gives no table
//   ERROR_ALREADY_EXISTS  it is installed already
// The module's path is spelt out from the program's own: the private folder below bin/'s
// parent (lib/orvlm as installed, which leads back to lib/ in the build folder), else lib/
// there. Left to dlopen's search, a sanitizer's interceptor of dlopen would become the caller
// whose run path counts, and a program without a run path would not find them at all.
Result<OpenedLayerModule> OpenLayerModule(const char* file, LayerModuleKind kind,
                                          std::uint32_t size, std::string& why);

// Unmaps a module that was opened but is not in use; it may be opened again later.
void CloseLayerModule(const OpenedLayerModule& module);

// A module of a kind whose table is Table (with kKind, a `layer` slot of type const
// Table::Services*, and its functions).
template <typename Table>
struct LayerModule {
    void* handle = nullptr;
    Table* table = nullptr;
};

// Opens the module, checks its table, and installs it: hands in the layer's services.
template <typename Table>
Result<LayerModule<Table>> InstallLayerModule(const char* file,
                                              const typename Table::Services* services,
                                              std::string& why) {
    Result<OpenedLayerModule> opened =
        OpenLayerModule(file, Table::kKind, static_cast<std::uint32_t>(sizeof(Table)), why);
    if (!opened) return Failure(opened.error());
    auto* table = reinterpret_cast<Table*>(opened.value().table);
    table->layer = services;
    return LayerModule<Table>{opened.value().handle, table};
}

template <typename Table>
void CloseLayerModule(const LayerModule<Table>& module) {
    CloseLayerModule(OpenedLayerModule{module.handle, &module.table->head});
}

}  // namespace device
