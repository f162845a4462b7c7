// What orvlm-send concludes at the end of its wait, and its exit status.
//
// The tool's answer is first the command file: once it reads "standby" again the tool took
// the command and carried the action out (it resets the file only when it goes on to the
// action), and while it still holds exactly what orvlm-send wrote, nothing was carried out.
// The log adds the action's outcome. A command that was not carried out is withdrawn, so that
// no later change of the directory fires it; a status of 2 means just that.
#pragma once

#include <string>

#include "command_outcome.h"

namespace operator_tools {

enum SendStatus { kCarried = 0, kFailed = 1, kNotTaken = 2, kUsage = 3, kUnknown = 4 };

// The status as a short word: "carried", "failed", "not-taken", "usage", "unknown".
const char* MeaningOf(int status);

// What the command file held when orvlm-send looked at the end.
enum class FileHolds { Command, Standby, Other, Unreadable };
FileHolds ClassifyCommandFile(const std::string& bytes, bool readable, const std::string& written);

struct SendFacts {
    std::string keyword;
    RemoteCommand command = None;
    long timeoutSeconds = 0;
    std::string root;
    // Why the log could not be read ("PATH: reason"), or empty.
    std::string logProblem;
    // The programs holding the log open for writing ("pid 123 (vim), ..."), or empty.
    std::string logWriters;
    // The "standby" in the file is orvlm-send's own withdrawal, not a tool's rewrite.
    bool standbyIsOurWithdrawal = false;
};

struct Verdict {
    int status = kUnknown;
    std::string message;    // for standard error; may be empty
    bool withdraw = false;  // the file still holds the command, and it was not carried out
    bool failed = false;    // the action failed: "KEYWORD failed" follows the message
};

Verdict Judge(const CommandOutcome& outcome, const SendFacts& facts, FileHolds file);

}  // namespace operator_tools
