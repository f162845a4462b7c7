// What an in-process module of the layer takes from the program that loads it.
//
// A module holds no copy of the layer: its trace, wait-abort signals, last error and paths are the
// program's own, reached through this table, so that a module's graph arms the program's waits
// and a failure it records is the caller's last error. The module's one entry makes an object
// of a class it serves; no exception leaves it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win_com.h"

namespace device {

struct LayerServices {
    bool (*traceEnabled)();
    void (*trace)(const char* area, const char* text);
    void (*armWaitAbortSignals)();
    void (*disarmWaitAbortSignals)();
    int (*waitAbortSignalFd)();
    bool (*waitAbortSignalReceived)();
    DWORD (*getLastError)();
    void (*setLastError)(DWORD error);
    DWORD (*errorFromErrno)(int errnoValue);
    std::optional<std::string> (*linuxPathFromDevicePath)(std::u16string_view devicePath);
};

// The entry a module exports under the name kModuleEntry.
using ModuleCreateInstance = HRESULT (*)(const LayerServices* services, REFCLSID clsid, REFIID iid,
                                         void** object) noexcept;
inline constexpr char kModuleEntry[] = "DeviceCreateInstance";

}  // namespace device
