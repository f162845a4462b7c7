// A module of the layer's shape whose head is set by the build, so that the tests can offer
// the loader a module of another build: FIXTURE_ABI, FIXTURE_EXTRA_BYTES (to the table's size)
// and FIXTURE_KIND; FIXTURE_NO_TABLE makes the entry give none.
#include <cstdint>

#include "kernel/layer_module.h"

namespace {

struct FixtureServices {
    int base;
};

struct FixtureTable {
    device::LayerModuleHead head;
    const FixtureServices* layer;
    int (*answer)();
};

FixtureTable table{};

int Answer() { return table.layer->base + 1; }

}  // namespace

extern "C" __attribute__((visibility("default"))) device::LayerModuleHead*
DeviceLayerModule() noexcept {
    table.answer = Answer;
#ifdef FIXTURE_NO_TABLE
    return nullptr;
#else
    table.head = {FIXTURE_ABI, static_cast<std::uint32_t>(sizeof table + FIXTURE_EXTRA_BYTES),
                  static_cast<device::LayerModuleKind>(FIXTURE_KIND)};
    return &table.head;
#endif
}
