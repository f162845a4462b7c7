// The layer as the media module sees it: each call the module makes of the layer goes to the
// program that loaded it (com/layer_services.h), which holds the layer's one copy.
#include "layer_forwarders.h"

#include <cstdarg>
#include <cstdio>

#include "com/layer_services.h"
#include "files/device_path.h"
#include "kernel/wait_abort_signals.h"
#include "support/error_map.h"
#include "support/trace.h"

namespace device {
namespace {

const LayerServices* services = nullptr;

}  // namespace

namespace media {

void UseLayerServices(const LayerServices* layer) { services = layer; }

}  // namespace media

bool TraceEnabled() { return services->traceEnabled(); }

void Trace(const char* area, const char* format, ...) {
    if (!services->traceEnabled()) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    services->trace(area, text);
}

void ArmWaitAbortSignals() { services->armWaitAbortSignals(); }
void DisarmWaitAbortSignals() { services->disarmWaitAbortSignals(); }
int WaitAbortSignalFd() { return services->waitAbortSignalFd(); }
bool WaitAbortSignalReceived() { return services->waitAbortSignalReceived(); }

DWORD ErrorFromErrno(int errnoValue) { return services->errorFromErrno(errnoValue); }

std::optional<std::string> LinuxPathFromDevicePath(std::u16string_view devicePath) {
    return services->linuxPathFromDevicePath(devicePath);
}

}  // namespace device

DWORD GetLastError() { return device::services->getLastError(); }
void SetLastError(DWORD error) { device::services->setLastError(error); }
