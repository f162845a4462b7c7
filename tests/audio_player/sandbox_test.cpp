// The sandbox the Melorin tests run their players in: what a child sees of the environment
// when the caller has exported variables of the same names, as a desktop session does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "melorin_sandbox.h"

namespace {

// The child's environment, one NAME=value a line, as env prints it.
std::vector<std::string> ChildEnvironment(const orv_test::MelorinSandbox& sandbox) {
    orv_test::ExitResult result = sandbox.RunProgram({"/usr/bin/env"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Named(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(name + "=", 0) == 0) found.push_back(line);
    }
    return found;
}

TEST(MelorinSandbox, ItsOwnVariablesWinAndTheCallersOtherDeviceVariablesStayOut) {
    setenv("XDG_RUNTIME_DIR", "/run/user/callers-own", 1);
    setenv("DEVICE_TRACE", "/tmp/callers-trace.log", 1);
    setenv("DEVICE_AUDIO_SINK", "autoaudiosink", 1);
    setenv("DEVICE_RUNTIME", "callers-runtime", 1);
    setenv("ORV_SANDBOX_UNRELATED", "kept", 1);
    orv_test::MelorinSandbox sandbox;
    std::vector<std::string> lines = ChildEnvironment(sandbox);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("DEVICE_TRACE");
    unsetenv("DEVICE_AUDIO_SINK");
    unsetenv("DEVICE_RUNTIME");
    unsetenv("ORV_SANDBOX_UNRELATED");

    using Lines = std::vector<std::string>;
    EXPECT_EQ(Named(lines, "XDG_RUNTIME_DIR"), Lines{"XDG_RUNTIME_DIR=" + sandbox.dir()});
    EXPECT_EQ(Named(lines, "DEVICE_TRACE"), Lines{"DEVICE_TRACE=" + sandbox.Path("trace.log")});
    EXPECT_EQ(Named(lines, "DEVICE_AUDIO_SINK"), Lines{"DEVICE_AUDIO_SINK=fakesink"});
    EXPECT_EQ(Named(lines, "DEVICE_RUNTIME"), Lines{});
    EXPECT_EQ(Named(lines, "ORV_SANDBOX_UNRELATED"), Lines{"ORV_SANDBOX_UNRELATED=kept"});
}

}  // namespace
