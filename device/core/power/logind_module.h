// The logind backend of a reset: org.freedesktop.login1.Manager.Reboot over the system bus.
//
// The call lives in a module of its own (orvlm-power-logind.so, beside the programs'
// libraries), loaded at the first reset through logind, so that a program that never asks for
// one never loads GIO. The system bus is the one GIO finds: DBUS_SYSTEM_BUS_ADDRESS, else
// the system's socket.
#pragma once

#include <cstddef>

#include "kernel/layer_module.h"
#include "win_types.h"

namespace device {

// The module's table (kernel/layer_module.h). Its one function asks for the reboot (not
// interactive) and returns ERROR_SUCCESS once logind has accepted it, else an error code, with
// a line for the trace in `detail`:
//   ERROR_ACCESS_DENIED  logind (polkit) refused the caller
//   ERROR_NOT_READY      no system bus, or no logind on it
//   ERROR_TIMEOUT        no answer within kLogindBoundMs, from the bus or from logind
//   ERROR_GEN_FAILURE    any other refusal
// It returns within kLogindBoundMs whatever the bus does. A request that got as far as logind
// before its bound passed may still be carried out after the time-out was returned.
struct LogindModuleTable {
    static constexpr LayerModuleKind kKind = LayerModuleKind::Logind;
    using Services = void;  // it uses nothing of the layer's state

    LayerModuleHead head;
    const void* layer;
    DWORD (*reboot)(char* detail, std::size_t detailSize);
};

// The bound of one request through logind, connection and call together.
inline constexpr int kLogindBoundMs = 25000;

inline constexpr char kLogindModule[] = "orvlm-power-logind.so";

// Loads the module (once) and asks it for the reboot; ERROR_MOD_NOT_FOUND when it cannot be
// loaded or is of another build.
DWORD RebootThroughLogind(char* detail, std::size_t detailSize);

}  // namespace device
