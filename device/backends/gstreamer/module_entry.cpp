// The media module's entry, through which COM makes the filter graph manager.
#include "com/layer_services.h"
#include "filter_graph_factory.h"
#include "layer_forwarders.h"
#include "win_dshow.h"

extern "C" __attribute__((visibility("default"))) HRESULT DeviceCreateInstance(
    const device::LayerServices* services, REFCLSID clsid, REFIID iid, void** object) noexcept {
    device::media::UseLayerServices(services);
    if (!IsEqualGUID(clsid, CLSID_FilterGraph)) return CLASS_E_CLASSNOTAVAILABLE;
    return device::media::CreateFilterGraph(iid, object);
}
