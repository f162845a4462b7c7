// What orvlm-send concludes from the tool's log messages, for the sequences the tool writes.
#include "command_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using operator_tools::CommandOutcome;
using Result = CommandOutcome::Result;

struct Case {
    const char* name;
    RemoteCommand sent;
    std::vector<std::u16string> messages;
    Result result;
    bool finished;
    bool noted;
    bool keywordLeft = false;
};

const std::u16string kChanged = u"Watch dir has been changed.";
const std::u16string kEntering = u"Entering ExecuteStateCommand ...";
const std::u16string kReading = u"Reading config file.";
const std::u16string kReset = u"Reset config settings to Mode:Standby";
const std::u16string kToolEnding = u"Error: Tool ending, config file left unchanged.";
const std::u16string kOpenFailed =
    u"Error: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev).";

TEST(CommandOutcome, FollowsTheToolsSequences) {
    const Case cases[] = {
        {"runtime started, own report seen",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kReset,
          u"Starting Strell initiated.", u"Entering StartStopSL Function",
          u"Error: Starting Strell successful.", kChanged},
         Result::Carried,
         true,
         false},
        {"runtime started, own report not yet in",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kReset,
          u"Starting Strell initiated.", u"Error: Starting Strell successful."},
         Result::Carried,
         false,
         false},
        {"runtime refused",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kReset,
          u"Starting Strell initiated.", u"Entering StartStopSL Function",
          u"Error: RdxSyncWriteControlReq: Code -7", u"Error: Starting Strell failed.", kChanged},
         Result::Failed,
         true,
         true},
        {"reset requested",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated.", kChanged},
         Result::Carried,
         true,
         false},
        {"reset refused",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated.", u"Error: Reboot WindowsCE failed: Code 5", kChanged},
         Result::Failed,
         true,
         true},
        // Whether the reset is refused is logged after the reset line.
        {"reset requested, its refusal or the own report still to come",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated."},
         Result::Carried,
         false,
         false},
        {"reset withheld as its command stayed in the file",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kOpenFailed,
          u"Error: Reboot WindowsCE not initiated, config file keeps the command."},
         Result::Failed,
         true,
         true,
         true},
        {"tool ending before the read",
         RestartDevice,
         {kChanged, kEntering, kToolEnding},
         Result::NotCarried,
         true,
         true},
        {"tool ending after the read",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kToolEnding},
         Result::NotCarried,
         true,
         true},
        {"tool ending before it took the command",
         ConfigureRuntime,
         {kChanged, kToolEnding},
         Result::NotCarried,
         true,
         true},
        {"watcher gave up",
         RestartRuntime,
         {kChanged, u"ERROR: Unhandled dwWaitStatus."},
         Result::NotCarried,
         true,
         true},
        // The report of the rewrite never comes from a watcher that gave up.
        {"watcher gave up after the outcome",
         ConfigureRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:configsl", kReset,
          u"ERROR: Unhandled dwWaitStatus."},
         Result::Carried,
         true,
         false},
        {"file reset",
         ConfigureRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:configsl", kReset, kChanged},
         Result::Carried,
         true,
         false},
        {"configsl whose reset failed",
         ConfigureRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:configsl", kOpenFailed},
         Result::Failed,
         true,
         true,
         true},
        {"runtime started although the reset failed",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kOpenFailed,
          u"Starting Strell initiated.", u"Error: Starting Strell successful."},
         Result::Carried,
         true,
         true,
         true},
        {"runtime started although standby could not be written",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl",
          u"Error: Write file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev).",
          u"Starting Strell initiated.", u"Error: Starting Strell successful.", kChanged},
         Result::Carried,
         true,
         true,
         true},
        {"standby read",
         None,
         {kChanged, kEntering, kReading, u"Config string found! Mode:standby"},
         Result::Carried,
         true,
         false},
        {"file held beyond the probes",
         RestartRuntime,
         {kChanged, kEntering, kOpenFailed},
         Result::Failed,
         true,
         true,
         true},
        {"another party's text read",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:hello"},
         Result::Failed,
         true,
         true},
        {"another party's command read",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated.", kChanged},
         Result::Failed,
         true,
         true},
        // The tool was busy: a run that began before the write was still probing the file.
        {"a run begun before the write reads the command",
         ConfigureRuntime,
         {kReading, u"Config string found! Mode:configsl", kReset, kChanged, kEntering, kReading,
          u"Config string found! Mode:standby"},
         Result::Carried,
         true,
         false},
        {"a run begun before the write read the text before it",
         RestartRuntime,
         {kReading, u"Config string found! Mode:standby", kChanged, kEntering, kReading,
          u"Config string found! Mode:restartsl", kReset, u"Starting Strell initiated.",
          u"Error: Starting Strell successful.", kChanged},
         Result::Carried,
         true,
         false},
        {"a run begun before the write read another command",
         RestartRuntime,
         {kReading, u"Config string found! Mode:restartce", kReset, u"Reboot WindowsCE initiated.",
          kChanged},
         Result::Pending,
         false,
         false},
        {"not taken", RestartRuntime, {kChanged}, Result::Pending, false, false},
        {"still probing", RestartRuntime, {kChanged, kEntering}, Result::Pending, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandOutcome outcome(c.sent);
        for (const auto& message : c.messages) outcome.Take(message);
        EXPECT_EQ(outcome.result(), c.result);
        EXPECT_EQ(outcome.Finished(), c.finished);
        EXPECT_EQ(!outcome.Note().empty(), c.noted) << outcome.Note();
        EXPECT_EQ(outcome.KeywordLeftInFile(), c.keywordLeft);
    }
}

TEST(CommandOutcome, KeywordsAreTheFourExactWords) {
    struct KeywordCase {
        std::u16string word;
        bool known;
        RemoteCommand command;
    } const cases[] = {
        {u"restartce", true, RestartDevice},
        {u"restartsl", true, RestartRuntime},
        {u"configsl", true, ConfigureRuntime},
        {u"standby", true, None},
        {u"RESTARTSL", false, None},
        {u"xrestartsl", false, None},
        {u"", false, None},
    };
    for (const auto& c : cases) {
        RemoteCommand command = None;
        EXPECT_EQ(operator_tools::CommandOfKeyword(c.word, &command), c.known);
        if (c.known) {
            EXPECT_EQ(command, c.command);
        }
    }
}

}  // namespace
