// For the presenters' static libraries (their tests and benchmarks): the presenter linked with
// the window manager core is handed the core's services at start, as a program hands them to
// the presenter module it loads (user/presenter_modules.h).
#include "user/presenter_services.h"

extern "C" device::LayerModuleHead* DeviceLayerModule() noexcept;

namespace {

const bool handedIn = [] {
    auto* table = reinterpret_cast<device::user::PresenterModuleTable*>(DeviceLayerModule());
    table->layer = &device::user::CorePresenterServices();
    return true;
}();

}  // namespace
