// The wait for a change of one of the tool's files: it ends at each change of the file, also
// one that is not there yet or is replaced, and at nothing else.
#include "change_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "temp_dir.h"

namespace {

using operator_tools::ChangeWatch;
namespace fs = std::filesystem;

void Write(const std::string& path, const char* text, std::ios::openmode mode = std::ios::app) {
    std::ofstream(path, std::ios::binary | mode) << text;
}

// Long enough that a change that went unseen shows as a wait that ran out.
constexpr int kSeen = 2000;
// Short: a wait that ends here ended on something it should not have.
constexpr int kUnseen = 100;

TEST(ChangeWatch, EndsAtEachChangeOfTheFile) {
    orv_test::TempDir dir;
    const std::string folder = dir / "ORVANE";
    const std::string file = folder + "/log";
    ChangeWatch watch;
    ASSERT_TRUE(watch.Notifying());
    watch.Add(file);  // neither the folder nor the file exists yet
    struct Step {
        const char* name;
        std::function<void()> change;
    } const steps[] = {
        {"the folder made", [&] { fs::create_directory(folder); }},
        {"the file made", [&] { Write(file, "a"); }},
        {"the file written", [&] { Write(file, "b"); }},
        {"the file emptied", [&] { fs::resize_file(file, 0); }},
        {"the file replaced",
         [&] {
             Write(folder + "/new", "c");
             fs::rename(folder + "/new", file);
         }},
        {"the new file written", [&] { Write(file, "d"); }},
        {"the file removed", [&] { fs::remove(file); }},
        {"the file made again", [&] { Write(file, "e"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_TRUE(watch.Wait(kSeen));
        while (watch.Wait(0)) {
        }
    }
}

TEST(ChangeWatch, OtherFilesDoNotEndIt) {
    orv_test::TempDir dir;
    const std::string file = dir / "log";
    Write(file, "a");
    ChangeWatch watch;
    watch.Add(file);
    Write(dir / "other", "x");
    Write(dir / "other", "y");
    fs::remove(dir / "other");
    EXPECT_FALSE(watch.Wait(kUnseen));
    // A replaced file's old self no longer counts.
    Write(dir / "new", "c");
    fs::rename(file, dir / "old");
    fs::rename(dir / "new", file);
    EXPECT_TRUE(watch.Wait(kSeen));
    while (watch.Wait(0)) {
    }
    Write(dir / "old", "z");
    EXPECT_FALSE(watch.Wait(kUnseen));
}

}  // namespace
