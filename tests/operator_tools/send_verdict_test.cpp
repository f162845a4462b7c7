// What orvlm-send ends with: its status follows the command file and the log together, a
// command not carried out is withdrawn, and a log it cannot read is never taken for "no tool".
#include "send_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using operator_tools::FileHolds;
using operator_tools::Verdict;

const std::u16string kChanged = u"Watch dir has been changed.";
const std::u16string kEntering = u"Entering ExecuteStateCommand ...";
const std::u16string kReading = u"Reading config file.";
const std::u16string kReset = u"Reset config settings to Mode:Standby";

struct Case {
    const char* name;
    RemoteCommand sent;
    std::vector<std::u16string> messages;
    const char* logProblem;
    FileHolds file;
    int status;
    bool withdraw;
    bool standbyIsOurWithdrawal = false;
};

TEST(SendVerdict, StatusIsTrueInEveryCase) {
    const char* const noProblem = "";
    const char* const denied = "/r/log: Permission denied";
    const std::vector<std::u16string> started = {kChanged,
                                                 kEntering,
                                                 kReading,
                                                 u"Config string found! Mode:restartsl",
                                                 kReset,
                                                 u"Starting Strell initiated.",
                                                 u"Error: Starting Strell successful.",
                                                 kChanged};
    const std::vector<std::u16string> takenOnly = {kChanged, kEntering};
    const std::vector<std::u16string> ended = {kChanged, kEntering,
                                               u"Error: Tool ending, config file left unchanged."};
    const Case cases[] = {
        {"carried", RestartRuntime, started, noProblem, FileHolds::Standby, 0, false},
        {"nobody took it", RestartRuntime, {}, noProblem, FileHolds::Command, 2, true},
        {"log unreadable, file untouched", RestartRuntime, {}, denied, FileHolds::Command, 2, true},
        {"log unreadable, file reset", RestartRuntime, {}, denied, FileHolds::Standby, 4, false},
        {"log unreadable, configsl's reset",
         ConfigureRuntime,
         {},
         denied,
         FileHolds::Standby,
         0,
         false},
        // A log held open for writing by another program: the tool's lines are lost.
        {"no line logged, file reset", RestartDevice, {}, noProblem, FileHolds::Standby, 4, false},
        {"another text replaced it", RestartRuntime, {}, noProblem, FileHolds::Other, 4, false},
        {"taken, ended before the read", RestartDevice, takenOnly, noProblem, FileHolds::Command, 2,
         true},
        {"taken, outcome not logged",
         RestartRuntime,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartsl", kReset},
         noProblem,
         FileHolds::Standby,
         4,
         false},
        {"tool ending", RestartDevice, ended, noProblem, FileHolds::Command, 2, true},
        {"tool ending, taken since by a tool started again", RestartDevice, ended, noProblem,
         FileHolds::Standby, 4, false},
        // orvlm-send withdrew the keyword just as the tool read it, and the tool then ended.
        {"tool ending after the withdrawal", RestartDevice, ended, noProblem, FileHolds::Standby, 2,
         false, true},
        {"watcher gave up",
         RestartRuntime,
         {kChanged, u"ERROR: Unhandled dwWaitStatus."},
         noProblem,
         FileHolds::Command,
         2,
         true},
        {"reset refused",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated.", u"Error: Reboot WindowsCE failed: Code 5", kChanged},
         noProblem,
         FileHolds::Standby,
         1,
         false},
        // The backend may answer late (its own time-out): no answer in time is no outcome.
        {"reset requested, no answer",
         RestartDevice,
         {kChanged, kEntering, kReading, u"Config string found! Mode:restartce", kReset,
          u"Reboot WindowsCE initiated."},
         noProblem,
         FileHolds::Standby,
         4,
         false},
        {"standby sent, nobody took it", None, {}, noProblem, FileHolds::Command, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        operator_tools::CommandOutcome outcome(c.sent);
        for (const auto& message : c.messages) outcome.Take(message);
        operator_tools::SendFacts facts;
        facts.keyword = "word";
        facts.command = c.sent;
        facts.timeoutSeconds = 15;
        facts.root = "/r";
        facts.logProblem = c.logProblem;
        facts.standbyIsOurWithdrawal = c.standbyIsOurWithdrawal;
        Verdict verdict = operator_tools::Judge(outcome, facts, c.file);
        EXPECT_EQ(verdict.status, c.status) << verdict.message;
        EXPECT_EQ(verdict.withdraw, c.withdraw) << verdict.message;
        if (*c.logProblem != '\0') {
            EXPECT_NE(verdict.message.find("cannot read the log /r/log: Permission denied"),
                      std::string::npos)
                << verdict.message;
            EXPECT_EQ(verdict.message.find("no tool"), std::string::npos) << verdict.message;
        }
    }
}

}  // namespace
