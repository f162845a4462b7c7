#include "send_verdict.h"

#include "log_lines.h"

namespace operator_tools {
namespace {

std::string Within(const SendFacts& facts) {
    return " within " + std::to_string(facts.timeoutSeconds) + " s";
}

// Why the log tells nothing: it cannot be read, or it shows nothing of the command.
std::string LogSilence(const SendFacts& facts) {
    if (!facts.logProblem.empty()) return "cannot read the log " + facts.logProblem;
    std::string silence = "the tool's log shows no processing of " + facts.keyword + Within(facts);
    if (!facts.logWriters.empty()) {
        return silence + ": the log is held open for writing by " + facts.logWriters +
               ", which costs the tool its lines";
    }
    return silence + " (a program holding the log open for writing costs the tool its lines)";
}

// The file no longer holds the command, and the log cannot say what became of it.
Verdict Unknown(const SendFacts& facts, FileHolds file, const std::string& before) {
    Verdict verdict;
    verdict.status = kUnknown;
    switch (file) {
        case FileHolds::Standby:
            verdict.message = before + "; the command file reads standby, so the tool took " +
                              facts.keyword + ", but its outcome is not known";
            break;
        case FileHolds::Other:
            verdict.message = before +
                              "; the command file holds another text now, so whether a "
                              "tool carried " +
                              facts.keyword + " out is not known";
            break;
        case FileHolds::Unreadable:
        case FileHolds::Command:
            verdict.message = before +
                              "; the command file cannot be read either, so whether a "
                              "tool carried " +
                              facts.keyword + " out is not known";
            break;
    }
    return verdict;
}

Verdict JudgeOutcome(const CommandOutcome& outcome, const SendFacts& facts, FileHolds file) {
    Verdict verdict;
    verdict.message = outcome.Note();
    switch (outcome.result()) {
        case CommandOutcome::Result::Carried:
            if (outcome.ResetAnswerPending()) {
                verdict.status = kUnknown;
                verdict.message =
                    "the tool requested the device reset, but neither its refusal "
                    "nor the report of the tool's rewrite came" +
                    Within(facts) + ", so whether it was carried out is not known";
                return verdict;
            }
            verdict.status = kCarried;
            verdict.withdraw = outcome.KeywordLeftInFile() && file == FileHolds::Command;
            return verdict;
        case CommandOutcome::Result::Failed:
            verdict.status = kFailed;
            verdict.failed = true;
            verdict.withdraw = outcome.KeywordLeftInFile() && file == FileHolds::Command;
            return verdict;
        case CommandOutcome::Result::NotCarried:
            // The tool said so, and the file holds what orvlm-send put back: nothing pends.
            if (file == FileHolds::Standby && facts.standbyIsOurWithdrawal) {
                verdict.status = kNotTaken;
                verdict.message += "; " + facts.keyword + " was not carried out";
                return verdict;
            }
            break;
        case CommandOutcome::Result::Pending:
            break;
    }
    // A tool started since may have taken the command that waited in the file.
    if (file == FileHolds::Standby || file == FileHolds::Unreadable) {
        return Unknown(facts, file, outcome.Note());
    }
    verdict.status = kNotTaken;
    verdict.message += "; " + facts.keyword + " was not carried out";
    verdict.withdraw = file == FileHolds::Command;
    return verdict;
}

}  // namespace

const char* MeaningOf(int status) {
    switch (status) {
        case kCarried:
            return "carried";
        case kFailed:
            return "failed";
        case kNotTaken:
            return "not-taken";
        case kUsage:
            return "usage";
        default:
            return "unknown";
    }
}

FileHolds ClassifyCommandFile(const std::string& bytes, bool readable, const std::string& written) {
    if (!readable) return FileHolds::Unreadable;
    if (bytes == written) return FileHolds::Command;
    if (bytes == Utf16LeBytes(std::u16string(kStandbyKeyword) + u"\n")) return FileHolds::Standby;
    return FileHolds::Other;
}

Verdict Judge(const CommandOutcome& outcome, const SendFacts& facts, FileHolds file) {
    if (outcome.OutcomeKnown()) return JudgeOutcome(outcome, facts, file);

    Verdict verdict;
    std::string before;
    if (!outcome.Taken() && facts.logProblem.empty()) {
        before = "no tool took " + facts.keyword + Within(facts) +
                 " (is OrvLmServiceTool running with DEVICE_ROOT=" + facts.root + "?)";
    } else if (!outcome.Taken()) {
        before = LogSilence(facts);
    } else {
        before = "the tool took " + facts.keyword + " but logged no outcome" + Within(facts);
        if (!facts.logProblem.empty()) before += " (cannot read the log " + facts.logProblem + ")";
        if (!facts.logWriters.empty()) {
            before += " (the log is held open for writing by " + facts.logWriters + ")";
        }
    }
    if (file == FileHolds::Command) {
        verdict.status = kNotTaken;
        verdict.withdraw = facts.command != None;
        verdict.message = before;
        if (outcome.Taken() || !facts.logProblem.empty()) {
            verdict.message +=
                "; the command file still holds " + facts.keyword + ", so it was not carried out";
        }
        return verdict;
    }
    if (file == FileHolds::Standby && facts.command == ConfigureRuntime) {
        // Resetting the file is the whole of configsl.
        verdict.status = kCarried;
        if (!outcome.Taken()) before = LogSilence(facts);
        verdict.message = before + "; the command file reads standby, so the tool carried " +
                          facts.keyword + " out";
        return verdict;
    }
    if (!outcome.Taken() && facts.logProblem.empty()) before = LogSilence(facts);
    return Unknown(facts, file, before);
}

}  // namespace operator_tools
