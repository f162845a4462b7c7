#include "presenter_modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/layer_module.h"
#include "support/trace.h"

namespace device::user {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string SessionBusAddress() {
    if (Set("DBUS_SESSION_BUS_ADDRESS")) return std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!Set("XDG_RUNTIME_DIR")) return {};
    std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    return "unix:path=" + socket;
}

bool LoadPresenterModule(const char* file, const char* entry) {
    void* module = OpenLayerModule(file);
    if (module == nullptr) {
        device::Trace("user", "presenter module %s not loaded: %s", file, dlerror());
        return false;
    }
    auto install = reinterpret_cast<bool (*)()>(dlsym(module, entry));
    if (install == nullptr) {
        device::Trace("user", "presenter module %s has no entry %s", file, entry);
        dlclose(module);
        return false;
    }
    if (install()) return true;
    // An entry that installs nothing leaves nothing behind, so the module and the libraries
    // it brought (an X display that does not open) are unmapped again.
    dlclose(module);
    return false;
}

void InstallPresenters() {
    bool x11 = Set("DISPLAY") &&
               LoadPresenterModule("libdevice_x11_presenter.so", "DeviceInstallX11Presenter");
    if (!SessionBusAddress().empty())
        LoadPresenterModule("libdevice_sni_presenter.so", "DeviceInstallSniPresenter");
    if (!x11 && Set("WAYLAND_DISPLAY")) {
        const char* program = program_invocation_short_name;
        device::Trace("user",
                      "no X display (DISPLAY is not set or does not open): the windows "
                      "cannot be shown; the notification icon and the watching go on");
        std::fprintf(stderr,
                     "%s: no X display (DISPLAY is not set or does not open), so its windows "
                     "cannot be shown; it keeps watching.\n",
                     program != nullptr ? program : "device");
    }
}

}  // namespace device::user
