// Where the player looks for a sound output before it leaves the choice of a sink to
// autoaudiosink: each kind of output on its own is enough, and a machine with none of them
// plays silently from the start.
#include "gstreamer/default_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "temp_dir.h"

namespace {

std::map<std::string, std::string> variables;

const char* Variable(const char* name) {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
}

struct Output {
    const char* what;
    const char* file;      // made under the root, when given; "{uid}" stands for the user's id
    const char* variable;  // set, when given; "{root}" in its value stands for the root
    const char* value;
};

void PrintTo(const Output& output, std::ostream* out) { *out << output.what; }

class DefaultSink : public testing::TestWithParam<Output> {
  protected:
    void SetUp() override {
        variables = {{"HOME", root_ + "/home"}, {"XDG_RUNTIME_DIR", root_ + "/run/user/1000"}};
        std::filesystem::create_directories(root_ + "/home");
        std::filesystem::create_directories(root_ + "/run/user/1000");
        std::filesystem::create_directories(root_ + "/dev/snd");
        std::filesystem::create_directories(root_ + "/dev/shm");
        // What a machine without sound has: a card's control and capture, no playback.
        Make("/dev/snd/controlC0");
        Make("/dev/snd/pcmC0D0c");
        Make("/dev/shm/sem.other");
        Make("/dev/shm/jack_db-" + std::to_string(getuid()));  // what a JACK client leaves
    }
    void Make(const std::string& file) {
        std::filesystem::create_directories(std::filesystem::path(root_ + file).parent_path());
        std::ofstream(root_ + file) << "";
    }
    bool Any() { return device::media::AnySoundOutput({root_, Variable}); }

    orv_test::TempDir temp_;
    std::string root_ = temp_.path().string();
};

TEST_F(DefaultSink, NoCardNoServerNoConfigurationIsNoOutput) {
    EXPECT_FALSE(Any());
    variables["PULSE_SERVER"] = "";
    EXPECT_FALSE(Any()) << "an empty variable names nothing";
}

TEST_P(DefaultSink, EachOutputAloneIsAnOutput) {
    const Output& output = GetParam();
    if (output.file != nullptr) {
        std::string file = output.file;
        if (auto at = file.find("{uid}"); at != std::string::npos)
            file.replace(at, 5, std::to_string(getuid()));
        Make(file);
    }
    if (output.variable != nullptr) {
        std::string value = output.value;
        if (auto at = value.find("{root}"); at != std::string::npos) value.replace(at, 6, root_);
        variables[output.variable] = value;
    }
    EXPECT_TRUE(Any()) << output.what;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DefaultSink,
    testing::Values(
        Output{"a card's playback device", "/dev/snd/pcmC1D3p", nullptr, nullptr},
        Output{"an OSS device", "/dev/dsp", nullptr, nullptr},
        Output{"PulseAudio's socket", "/run/user/1000/pulse/native", nullptr, nullptr},
        Output{"PulseAudio's socket in its own runtime path", "/pulse-here/native",
               "PULSE_RUNTIME_PATH", "{root}/pulse-here"},
        Output{"the system-wide PulseAudio", "/run/pulse/native", nullptr, nullptr},
        Output{"PipeWire's socket", "/run/user/1000/pipewire-0", nullptr, nullptr},
        Output{"a JACK 2 server", "/dev/shm/jack_default_{uid}_0", nullptr, nullptr},
        Output{"a JACK 1 server", "/dev/shm/jack-{uid}/default/jack_0", nullptr, nullptr},
        Output{"a named PulseAudio server", nullptr, "PULSE_SERVER", "tcp:speakers"},
        Output{"a named PipeWire remote", nullptr, "PIPEWIRE_REMOTE", "pipewire-1"},
        Output{"a named JACK server", nullptr, "JACK_DEFAULT_SERVER", "studio"},
        Output{"an ALSA configuration of the system", "/etc/asound.conf", nullptr, nullptr},
        Output{"an ALSA configuration of the user", "/home/.asoundrc", nullptr, nullptr},
        Output{"an ALSA configuration named", nullptr, "ALSA_CONFIG_PATH", "/somewhere"}));

}  // namespace
