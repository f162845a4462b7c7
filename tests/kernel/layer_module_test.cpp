// The loader of the layer's modules: a module of another build is refused before anything of
// it is called, a module is installed once, and the services handed in are the module's.
#include "kernel/layer_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"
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

class LayerModule : public testing::Test {
  protected:
    void SetUp() override { setenv("DEVICE_TRACE", trace_.c_str(), 1); }
    void TearDown() override { unsetenv("DEVICE_TRACE"); }

    std::string Trace() const {
        std::ifstream in(trace_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    orv_test::TempDir dir_;
    std::string trace_ = dir_ / "trace";
};

TEST_F(LayerModule, AModuleOfThisBuildIsInstalledWithTheServicesHandedIn) {
    FixtureServices services{41};
    std::string why;
    auto module = device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so",
                                                           &services, "test", why);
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

TEST_F(LayerModule, AModuleOfAnotherShapeIsRefusedWithATraceLine) {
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
        auto module = device::InstallLayerModule<FixtureTable>(c.file, &services, "test", why);
        ASSERT_FALSE(module);
        EXPECT_EQ(module.error(), c.error);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // A module that is there but refused says so in the trace; one that is not there is the
    // caller's to report, as before.
    std::string trace = Trace();
    EXPECT_NE(trace.find(" test module liblayer_module_fixture_old_abi.so refused: its table is "
                         "ABI 0, "),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("fixture_no_table.so refused: no table from an entry DeviceLayerModule"),
              std::string::npos);
    EXPECT_EQ(trace.find("fixture_absent"), std::string::npos);
}

TEST_F(LayerModule, AModuleIsInstalledOnceUntilItIsClosed) {
    FixtureServices first{1};
    FixtureServices second{100};
    std::string why;
    auto module = device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so",
                                                           &first, "test", why);
    ASSERT_TRUE(module) << why;
    auto again = device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so",
                                                          &second, "test", why);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ERROR_ALREADY_EXISTS);
    // The first install keeps its services: no swap.
    EXPECT_EQ(module.value().table->answer(), 2);
    EXPECT_NE(Trace().find("fixture_good.so refused: installed already"), std::string::npos);

    device::CloseLayerModule(module.value());
    auto reopened = device::InstallLayerModule<FixtureTable>("liblayer_module_fixture_good.so",
                                                             &second, "test", why);
    ASSERT_TRUE(reopened) << why;
    EXPECT_EQ(reopened.value().table->answer(), 101);
    device::CloseLayerModule(reopened.value());
}

}  // namespace
