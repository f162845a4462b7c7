// How the operator's tools find the device root without DEVICE_ROOT: from a running tool as
// /proc shows it (here a tree made to look like /proc), else the system service's root.
#include "device_locations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using operator_tools::RunningTool;

class DeviceRoot : public ::testing::Test {
  protected:
    // A process as /proc shows it: its executable, environment and stat line.
    void Process(const std::string& pid, const std::string& exe, const std::string& environ,
                 const std::string& name = "OrvLmServiceTo") {
        fs::path process = proc_ / pid;
        fs::create_directories(process);
        fs::create_symlink(exe, process / "exe");
        std::ofstream(process / "environ", std::ios::binary) << environ;
        std::ofstream(process / "stat")
            << pid << " (" << name << ") S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4242 9 9\n";
    }
    std::string System() { return dir_ / "system"; }
    void MakeSystemCommandDirectory() {
        fs::create_directories(System() + "/Hard Disk/ORVANE/LM40xxRemoteControl");
    }

    orv_test::TempDir dir_;
    fs::path proc_ = dir_.path() / "proc";
};

TEST_F(DeviceRoot, RunningToolsAreFoundWithTheirRoots) {
    using namespace std::string_literals;
    Process("310", "/usr/bin/OrvLmServiceTool", "HOME=/home/a\0DEVICE_ROOT=/srv/dev\0"s);
    Process("42", "/usr/bin/OrvLmServiceTool (deleted)", "XDG_DATA_HOME=/x\0HOME=/home/a\0"s,
            "a) (b");
    Process("77", "/usr/bin/OrvLmServiceTool", "HOME=/home/b\0"s);
    Process("88", "/usr/bin/Melorin", "DEVICE_ROOT=/elsewhere\0"s);
    Process("99", "/usr/bin/OrvLmServiceTool", "");  // an environment this user may not read
    fs::create_directories(proc_ / "self");

    std::vector<RunningTool> tools = operator_tools::RunningTools(proc_.string(), getuid());
    ASSERT_EQ(tools.size(), 4u);
    EXPECT_EQ(tools[0].pid, 42);
    EXPECT_EQ(tools[0].root, "/x/orvlm-device");  // a replaced binary still runs the tool
    EXPECT_EQ(tools[0].startTicks, 4242u);        // a name with parentheses and spaces
    EXPECT_EQ(tools[1].root, "/home/b/.local/share/orvlm-device");
    EXPECT_FALSE(tools[2].root.has_value());
    EXPECT_EQ(tools[3].pid, 310);
    EXPECT_EQ(tools[3].root, "/srv/dev");
    EXPECT_TRUE(operator_tools::RunningTools(proc_.string(), getuid() + 1).empty());
}

TEST_F(DeviceRoot, ChosenInOrder) {
    RunningTool unreadable{.pid = 5, .uid = 0, .root = std::nullopt, .startTicks = 1};
    RunningTool running{.pid = 9, .uid = 0, .root = "/tool/root", .startTicks = 1};
    auto choose = [&](const char* deviceRoot, std::vector<RunningTool> tools) {
        return operator_tools::ChooseDeviceRoot(deviceRoot, tools, System(), "/home/u/default");
    };

    EXPECT_EQ(choose(nullptr, {}).root, "/home/u/default");
    EXPECT_EQ(choose(nullptr, {}).how, "the per-user default");
    fs::create_directories(System());
    EXPECT_EQ(choose(nullptr, {}).root, "/home/u/default") << "a root without its command folder";
    MakeSystemCommandDirectory();
    EXPECT_EQ(choose(nullptr, {}).root, System());
    EXPECT_EQ(choose(nullptr, {unreadable}).root, System());
    EXPECT_EQ(choose(nullptr, {unreadable, running}).root, "/tool/root");
    EXPECT_EQ(choose(nullptr, {running}).how, "the running OrvLmServiceTool (pid 9)");
    EXPECT_EQ(choose("/given", {running}).root, "/given");
    EXPECT_EQ(choose("", {running}).root, "/tool/root") << "an empty DEVICE_ROOT counts as unset";
}

}  // namespace
