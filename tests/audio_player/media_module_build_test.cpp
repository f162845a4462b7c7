// A media module of another build in Melorin's lib/ is refused before any of it runs: the
// player fails as it fails without its module, and the trace says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "melorin_audio_files.h"
#include "melorin_sandbox.h"

namespace {

struct Case {
    const char* fixture;  // a module of the layer's shape, of another build (tests/kernel)
    const char* output;   // Melorin's, as without a module or without its entry
    const char* trace;
};

TEST(MediaModuleOfAnotherBuild, IsRefusedAndThePlayerFailsAsWithoutItsModule) {
    const Case cases[] = {
        {"old_abi", "Error '-2147024770'", "its table is ABI 0, "},
        {"larger", "Error '-2147024770'",
         "its table is ABI 1, 40 bytes, kind 2; this program "
         "needs ABI 1, 32 bytes, kind 2"},
        {"other_kind", "Error '-2147024770'",
         "its table is ABI 1, 32 bytes, kind 1; this "
         "program needs ABI 1, 32 bytes, kind 2"},
        {"no_table", "Error '-2147024769'", "no table from an entry DeviceLayerModule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        orv_test::MelorinSandbox sandbox;
        std::string wav = sandbox.Path("tone.wav");
        ASSERT_TRUE(orv_test::WriteToneWav(wav, orv_test::Tone{}));
        std::filesystem::create_directories(sandbox.Path("bin"));
        std::filesystem::create_directories(sandbox.Path("lib"));
        std::filesystem::copy_file(ORV_BINARY_DIR "/bin/Melorin", sandbox.Path("bin/Melorin"));
        std::filesystem::copy_file(
            std::string(ORV_BINARY_DIR "/lib/liblayer_module_fixture_") + c.fixture + ".so",
            sandbox.Path("lib/libdevice_media.so"));
        orv_test::ExitResult result = orv_test::RunToEnd(
            {sandbox.Path("bin/Melorin"), "--audio", wav}, sandbox.Environment(), 30000);
        EXPECT_EQ(
            result.output,
            std::string("Internal Error: Failed to call CoCreateInstance(). ") + c.output + "\r\n");
        EXPECT_EQ(result.status, 1);
        std::string trace = sandbox.Trace();
        EXPECT_NE(trace.find(std::string(" com module libdevice_media.so not loaded: ") + c.trace),
                  std::string::npos)
            << trace;
    }
}

}  // namespace
