// The media module's table (kernel/layer_module.h) and the layer's services it is handed.
//
// A module holds no copy of the layer's state: its wait-abort signals, last error and paths are the
// program's own, reached through these services, so that a module's graph arms the program's
// waits and a failure it records is the caller's last error. What has no state (the trace,
// wide strings, the errno table) it links itself (device_support). No exception leaves the
// module's functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kernel/layer_module.h"
#include "win_com.h"

namespace device {

struct LayerServices {
    void (*armWaitAbortSignals)();
    void (*disarmWaitAbortSignals)();
    bool (*waitAbortSignalReceived)();
    DWORD (*getLastError)();
    std::optional<std::string> (*linuxPathFromDevicePath)(std::u16string_view devicePath);
};

struct MediaModuleTable {
    static constexpr LayerModuleKind kKind = LayerModuleKind::Media;
    using Services = LayerServices;

    LayerModuleHead head;
    const LayerServices* layer;  // handed in by COM before the first object
    // Makes an object of a class the module serves.
    HRESULT (*createInstance)(REFCLSID clsid, REFIID iid, void** object) noexcept;
};

}  // namespace device
