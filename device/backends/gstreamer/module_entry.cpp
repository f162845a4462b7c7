// The media module's entry: its table, through which COM makes the filter graph manager.
#include "com/layer_services.h"
#include "filter_graph_factory.h"
#include "module_layer.h"
#include "win_dshow.h"

namespace device::media {
namespace {

HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) noexcept {
    if (!IsEqualGUID(clsid, CLSID_FilterGraph)) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateFilterGraph(iid, object);
}

MediaModuleTable table = {
    .head = {kLayerModuleAbi, sizeof(MediaModuleTable), MediaModuleTable::kKind},
    .layer = nullptr,
    .createInstance = CreateInstance,
};

}  // namespace

const LayerServices& Layer() { return *table.layer; }

}  // namespace device::media

extern "C" __attribute__((visibility("default"))) device::LayerModuleHead*
DeviceLayerModule() noexcept {
    return &device::media::table.head;
}
