// The loader of the layer's modules: a module of another build is refused before anything of
// it is called, a module is installed once, and the services handed in are the module's.
// (What a program reports of a refused module: tests/audio_player/media_module_build_test.cpp.)
#include "kernel/layer_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "win_error.h"

namespace {

struct FixtureServices {
    int base;
};

// The fixture's table as this program knows it (layer_module_fixture.cpp).
struct FixtureTable {
    static constexpr device::LayerModuleKind kKind = device::LayerModuleKind::Media;
    using Services = FixtureServices;
    device::LayerModuleHead head;
    const FixtureServices* layer;
    int (*answer)();
};

TEST(LayerModule, AModuleOfThisBuildIsInstalledWithTheServicesHandedIn) {
    FixtureServices services{41};
    std::string why;
    auto module =
        device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so", &services, why);
    ASSERT_TRUE(module) << why;
    EXPECT_EQ(module.value().table->layer, &services);
    EXPECT_EQ(module.value().table->answer(), 42);
    device::CloseLayerModule(module.value());
}

struct Refusal {
    const char* file;
    DWORD error;
    const char* why;  // part of the reason the caller and the trace are given
};

TEST(LayerModule, AModuleOfAnotherShapeIsRefusedAndSaysWhy) {
    const Refusal cases[] = {
        {"liblayer_module_fixture_old_abi.so", ERROR_MOD_NOT_FOUND, "its table is ABI 0,"},
        {"liblayer_module_fixture_new_abi.so", ERROR_MOD_NOT_FOUND, "its table is ABI 2,"},
        {"liblayer_module_fixture_larger.so", ERROR_MOD_NOT_FOUND, "bytes, kind 2; this"},
        {"liblayer_module_fixture_other_kind.so", ERROR_MOD_NOT_FOUND, "kind 1; this"},
        {"liblayer_module_fixture_no_table.so", ERROR_PROC_NOT_FOUND, "no table from an entry"},
        {"liblayer_module_fixture_absent.so", ERROR_MOD_NOT_FOUND, "cannot open"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.file);
        FixtureServices services{0};
        std::string why;
        auto module = device::InstallLayerModule<FixtureTable>(c.file, &services, why);
        ASSERT_FALSE(module);
        EXPECT_EQ(module.error(), c.error);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(LayerModule, AModuleIsInstalledOnceUntilItIsClosed) {
    FixtureServices first{1};
    FixtureServices second{100};
    std::string why;
    auto module =
        device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so", &first, why);
    ASSERT_TRUE(module) << why;
    auto again =
        device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so", &second, why);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ERROR_ALREADY_EXISTS);
    // The first install keeps its services: no swap.
    EXPECT_EQ(module.value().table->answer(), 2);
    EXPECT_EQ(why, "installed already");

    device::CloseLayerModule(module.value());
    auto reopened =
        device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so", &second, why);
    ASSERT_TRUE(reopened) << why;
    EXPECT_EQ(reopened.value().table->answer(), 101);
    device::CloseLayerModule(reopened.value());
}

}  // namespace
