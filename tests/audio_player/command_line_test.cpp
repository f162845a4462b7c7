// The command line of the real Melorin: each row one run, its exact standard output bytes, its
// exit status, the pause before an error exit, and where it matters the stop event it used.
// Every row is its own test case, so the runs with their two-second pauses go in parallel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "melorin_audio_files.h"
#include "melorin_sandbox.h"

namespace {

const std::string kHint = "Call Melorin without parameters to see how to use the program\r\n";

std::string ParameterError(const std::string& argument) {
    return "Error: Parameter '" + argument +
           "' unknown, incomplete or conflicting with previous parameters\r\n" + kHint;
}

const std::string kHelp =
    "Melorin v1.0.0.1\r\n"
    "Copyright (C) the Melorin developers\r\n"
    "======================================\r\n"
    "Valid options, parameters with a default value may be omitted:\r\n"
    "--video FILENAME   Plays a video file. Can not be combined with --video.\r\n"
    "                   Currently not implemented.\r\n"
    "--audio FILENAME   Plays an audio file. Can not be combined with --audio\r\n"
    "--endless          Automatically loops from the beginning if file is complete.\r\n"
    "                   Default: No loop\r\n"
    "--volume VOLUME    Value from 0 ... 100. Can not be combined with --balance.\r\n"
    "                   Default: 100\r\n"
    "--refid REFID      Global number used for referencing start and stop of the\r\n"
    "                   playing media. Must be unique within all concurrent playing\r\n"
    "                   files. Default: 1000\r\n"
    "--balance BALANCE  Number from -100 ... 100.\r\n"
    "                   Shifts the volume to the left (-100) or right (100) channel,\r\n"
    "                   making the other silent. Can not be combined with --volume.\r\n"
    "                   Default: 0\r\n"
    "Example for playing:\r\n"
    "   melorin --audio \"\\Hard Disk\\testmusic.mp3\" --volume 90 --refid 100\r\n"
    "Example for stopping:\r\n"
    "   melorin --refid 100\r\n";

const std::string kWrongVolume = "Error: Wrong volume parameter\r\n" + kHint;
const std::string kWrongBalance = "Error: Wrong balance parameter\r\n" + kHint;
const std::string kBoth = "Error: Can not specify volume and balance at the same time\r\n" + kHint;
const std::string kNotFound = "Error: File not found\r\n" + kHint;
const std::string kNoVideo = "Error: Video playback is not implemented yet.\r\n" + kHint;
const std::string kNotAudio =
    "Internal Error: Failed to set balance 0. Error '-2147467263'\r\n"
    "Internal Error: Failed to get media duration\r\n";

struct Row {
    const char* name;
    std::vector<std::string> args;  // {wav} an existing short WAV, {dir} a directory,
                                    // {missing} a file that is not there, within the argument
    std::string output;
    int status;
    const char* stopEvent = nullptr;  // the event name the run must have used
};

// Names the row in test names and messages, instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

bool Errs(const Row& row) { return row.status == 1 && row.output.find(kHint) != std::string::npos; }

const Row kRows[] = {
    {"NoArguments", {}, kHelp, 1},
    // Stop mode: no file option. Volume and balance are not looked at.
    {"EndlessAloneStops", {"--endless"}, "", 0, "MelorinStop1000"},
    {"VolumeAloneIsNotValidated", {"--volume", "500"}, "", 0, "MelorinStop1000"},
    {"RefidSeven", {"--refid", "7"}, "", 0, "MelorinStop7"},
    {"RefidZero", {"--refid", "0"}, "", 0, "MelorinStop0"},
    {"RefidNegative", {"--refid", "-5"}, "", 0, "MelorinStop-5"},
    {"RefidBeyondRangeSticksAtTheEnd", {"--refid", "99999999999"}, "", 0, "MelorinStop2147483647"},
    {"RefidBelowRangeSticksAtTheEnd", {"--refid", "-99999999999"}, "", 0, "MelorinStop-2147483648"},
    // The scan.
    {"AudioWithoutItsFile", {"--audio"}, ParameterError("--audio"), 1},
    {"SecondFileOptionVideo",
     {"--audio", "{wav}", "--video", "b.avi"},
     ParameterError("--video"),
     1},
    {"SecondFileOptionAudio",
     {"--audio", "{wav}", "--audio", "{wav}"},
     ParameterError("--audio"),
     1},
    {"CaseMatters", {"--Audio", "x.mp3"}, ParameterError("--Audio"), 1},
    {"TrailingExtraArgument", {"--audio", "{wav}", "50"}, ParameterError("50"), 1},
    {"UnknownOptionInUtf8", {"--l\xc3\xa4nge", "1"}, ParameterError("--l\xc3\xa4nge"), 1},
    {"UnknownOptionNotUtf8KeepsItsBytes", {"--x\xff", "1"}, ParameterError("--x\xff"), 1},
    {"ValueOfAnOptionIsTheNextArgument", {"--volume", "--endless", "--audio", "{wav}"}, "", 0},
    // Numbers and their bounds.
    {"VolumeZero", {"--audio", "{wav}", "--volume", "0"}, "", 0},
    {"VolumeHundred", {"--audio", "{wav}", "--volume", "100"}, "", 0},
    {"VolumeMinusOne", {"--audio", "{wav}", "--volume", "-1"}, kWrongVolume, 1},
    {"VolumeHundredAndOne", {"--audio", "{wav}", "--volume", "101"}, kWrongVolume, 1},
    {"VolumeTextReadsAsZero", {"--audio", "{wav}", "--volume", "abc"}, "", 0},
    {"VolumeDigitsUpToTheFirstOther", {"--audio", "{wav}", "--volume", " 101abc"}, kWrongVolume, 1},
    {"VolumeThatWrapsAroundIsRefused",
     {"--audio", "{wav}", "--volume", "42949673"},
     kWrongVolume,
     1},
    {"VolumeBeyondRange", {"--audio", "{wav}", "--volume", "99999999999"}, kWrongVolume, 1},
    {"BalanceMinusHundred", {"--audio", "{wav}", "--balance", "-100"}, "", 0},
    {"BalanceHundred", {"--audio", "{wav}", "--balance", "100"}, "", 0},
    {"BalanceSignAndSpace", {"--audio", "{wav}", "--balance", " +7x"}, "", 0},
    {"BalanceMinusHundredAndOne", {"--audio", "{wav}", "--balance", "-101"}, kWrongBalance, 1},
    {"BalanceHundredAndOne", {"--audio", "{wav}", "--balance", "+101x"}, kWrongBalance, 1},
    {"BalanceThatWrapsAroundIsRefused",
     {"--audio", "{wav}", "--balance", "42949673"},
     kWrongBalance,
     1},
    {"FullVolumeWithBalance", {"--audio", "{wav}", "--volume", "100", "--balance", "40"}, "", 0},
    {"VolumeWithCentredBalance", {"--audio", "{wav}", "--volume", "60", "--balance", "0"}, "", 0},
    {"VolumeAndBalance", {"--audio", "{wav}", "--volume", "60", "--balance", "40"}, kBoth, 1},
    {"TextVolumeAndBalance", {"--audio", "{wav}", "--volume", "abc", "--balance", "40"}, kBoth, 1},
    {"LaterValueReplacesEarlier", {"--audio", "{wav}", "--volume", "101", "--volume", "50"}, "", 0},
    // The order of the checks: volume, balance, both set, then the file.
    {"WrongVolumeBeforeWrongBalance",
     {"--audio", "{wav}", "--volume", "101", "--balance", "101"},
     kWrongVolume,
     1},
    {"WrongBalanceBeforeVolumeAndBalance",
     {"--audio", "{wav}", "--volume", "60", "--balance", "101"},
     kWrongBalance,
     1},
    // The file, after the numbers.
    {"WrongVolumeBeforeMissingFile", {"--audio", "{missing}", "--volume", "101"}, kWrongVolume, 1},
    {"VolumeAndBalanceBeforeMissingFile",
     {"--audio", "{missing}", "--volume", "60", "--balance", "40"},
     kBoth,
     1},
    {"MissingFile", {"--audio", "{missing}"}, kNotFound, 1},
    {"MissingFileWithVideo", {"--video", "{missing}"}, kNotFound, 1},
    {"ExistingFileWithVideo", {"--video", "{wav}"}, kNoVideo, 1},
    {"DirectoryPassesButDoesNotPlay", {"--audio", "{dir}"}, kNotAudio, 1},
    // Every double quote is removed from each argument, wherever it stands.
    {"QuotedFileNamePlays", {"--audio", "\"{wav}\""}, "", 0},
    {"QuotesInsideOptionsAndNumbers", {"--vol\"ume\"", "\"5\"0", "--audio", "{wav}"}, "", 0},
    {"QuotedRefid", {"--refid", "\"7\""}, "", 0, "MelorinStop7"},
    {"QuotesOnlyLeaveAnEmptyArgument", {"\"\"", "1"}, ParameterError(""), 1},
    {"QuotedMissingFile", {"--audio", "\"{missing}\""}, kNotFound, 1},
};

class CommandLine : public testing::TestWithParam<Row> {};

TEST_P(CommandLine, PrintsExactlyAndEndsWithItsStatus) {
    const Row& row = GetParam();
    orv_test::MelorinSandbox sandbox;
    orv_test::Tone tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(orv_test::WriteToneWav(sandbox.Path("tone.wav"), tone));
    std::filesystem::create_directory(sandbox.Path("folder"));
    std::vector<std::string> args;
    for (std::string arg : row.args) {
        for (auto [name, path] : {std::pair{"{wav}", "tone.wav"}, std::pair{"{dir}", "folder"},
                                  std::pair{"{missing}", "missing.wav"}}) {
            if (std::size_t at = arg.find(name); at != std::string::npos) {
                arg.replace(at, std::string(name).size(), sandbox.Path(path));
            }
        }
        args.push_back(arg);
    }
    orv_test::ExitResult result = sandbox.Run(args);
    EXPECT_EQ(result.output, row.output);
    EXPECT_EQ(result.status, row.status);
    if (Errs(row) || row.args.empty()) {
        EXPECT_GE(result.seconds, 2.0) << "an error or the help waits 2000 ms before it ends";
    }
    if (row.stopEvent != nullptr) {
        EXPECT_NE(sandbox.Trace().find(std::string("create \"") + row.stopEvent + "\""),
                  std::string::npos)
            << sandbox.Trace();
        EXPECT_NE(sandbox.Trace().find("event set"), std::string::npos) << "signalled once";
    }
}

INSTANTIATE_TEST_SUITE_P(Melorin, CommandLine, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// An event directory that is not private to the user cannot hold the stop event. The stopper
// reports that; the player says nothing, and its first wait fails and ends the playback.
TEST(StopEventNotCreated, FailsTheStopperAndEndsThePlayerAtItsFirstWait) {
    orv_test::MelorinSandbox sandbox;
    orv_test::Tone tone;
    tone.seconds = 30;
    ASSERT_TRUE(orv_test::WriteToneWav(sandbox.Path("long.wav"), tone));
    std::filesystem::create_directory(sandbox.Path("orvlm-events"));
    std::filesystem::permissions(sandbox.Path("orvlm-events"), std::filesystem::perms(0755));

    orv_test::ExitResult stopper = sandbox.Run({"--refid", "5"});
    EXPECT_EQ(stopper.output, "Internal error: Could not create event\r\n" + kHint);
    EXPECT_EQ(stopper.status, 1);
    EXPECT_GE(stopper.seconds, 2.0);

    sandbox.SetSink("fakesink sync=true");
    orv_test::ExitResult player = sandbox.Run({"--audio", sandbox.Path("long.wav"), "--endless"});
    EXPECT_EQ(player.output, "");
    EXPECT_EQ(player.status, 0);
    EXPECT_EQ(sandbox.Trace().find("end of stream"), std::string::npos) << "it did not play on";
    EXPECT_NE(sandbox.Trace().find("media stop"), std::string::npos) << sandbox.Trace();
}

// Standard output that nobody reads: into a pipe whose reader has gone, or a closed descriptor.
// Output that cannot be written ends the run with status 1, never by SIGPIPE; a run that had
// nothing to say keeps its status.
enum class Output { ReaderGone, Closed };

// The exit status, or 128 + the signal that ended it.
int RunWithOutput(const orv_test::MelorinSandbox& sandbox, const std::vector<std::string>& args,
                  Output output) {
    std::vector<std::string> argv = orv_test::MelorinSandbox::Command(args);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) envText.emplace_back(*entry);
    for (const std::string& extra : sandbox.Environment()) envText.push_back(extra);
    std::vector<char*> env;
    for (std::string& entry : envText) env.push_back(entry.data());
    env.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    close(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::ReaderGone) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(UnreadOutput, EndsWithStatusOneWhenOutputIsLost) {
    orv_test::MelorinSandbox sandbox;
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 1},                // the help, which cannot be written
        {{"--refid", "3"}, 0},  // nothing to say
    };
    for (Output output : {Output::ReaderGone, Output::Closed}) {
        for (const Case& c : cases) {
            EXPECT_EQ(RunWithOutput(sandbox, c.args, output), c.status)
                << testing::PrintToString(c.args) << (output == Output::Closed ? " closed" : "");
        }
    }
}

}  // namespace
