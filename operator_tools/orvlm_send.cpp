// orvlm-send: writes a keyword into the service tool's command file, waits until the tool has
// taken it and logged its outcome, and shows the log lines of that processing.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "change_watch.h"
#include "command_file.h"
#include "command_outcome.h"
#include "device_locations.h"
#include "log_file.h"
#include "log_lines.h"
#include "log_writers.h"
#include "send_report.h"
#include "send_verdict.h"
#include "support/wide_string.h"

namespace {

using Clock = std::chrono::steady_clock;
using operator_tools::CommandOutcome;
using operator_tools::Utf16LeBytes;

// Five one-second probes, a runtime request of up to DEVICE_RUNTIME_TIMEOUT_MS (5 s by
// default), and room to spare.
constexpr double kDefaultTimeoutSeconds = 15;
// The tool reports its own rewrite of the file at once; this is only a bound.
constexpr auto kOwnReportWait = std::chrono::seconds(2);
// The tool logs its read of the file at once; this is only a bound.
constexpr auto kReadBeforeWithdrawalWait = std::chrono::seconds(1);

constexpr char kHelp[] =
    "Usage: orvlm-send [--timeout SECONDS] [--json] KEYWORD\n"
    "Asks a running OrvLmServiceTool for an action through its command file and waits for the\n"
    "outcome in its event log; the log lines of that processing are printed as they come.\n"
    "\n"
    "Keywords:\n"
    "  restartsl   start the PLC runtime\n"
    "  restartce   restart the device (with the tool's DEVICE_POWER backend)\n"
    "  configsl    nothing beyond resetting the command file to \"standby\"\n"
    "  standby     the idle state: the tool reads it and does nothing\n"
    "\n"
    "Options:\n"
    "  --timeout SECONDS  how long to wait for the tool (default 15)\n"
    "  --json             print one JSON object with the outcome instead of the lines\n"
    "  --help             show this help\n"
    "\n"
    "Exit status: 0 the action was carried out, 1 it failed, 2 it was not carried out and is\n"
    "no longer pending, 3 bad command line, 4 the tool took it but its outcome cannot be read.\n"
    "A keyword that was not carried out, or that the tool left in the file (it could not read\n"
    "or reset it), is withdrawn: the file reads \"standby\" again.\n"
    "The files are found below DEVICE_ROOT, else the root of a running OrvLmServiceTool of\n"
    "this user, else the system service's root where it exists. See orvlm-send(1).\n";

struct Options {
    std::u16string keyword;
    RemoteCommand command = None;
    double timeoutSeconds = kDefaultTimeoutSeconds;
    bool json = false;
};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "orvlm-send: %s\n", problem.c_str());
    std::fputs("Try 'orvlm-send --help'.\n", stderr);
    return operator_tools::kUsage;
}

// Returns -1 to go on, else the exit status.
int ReadOptions(int argc, char** argv, Options* options) {
    static const option kLong[] = {{"timeout", required_argument, nullptr, 't'},
                                   {"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "+t:h", kLong, nullptr)) != -1) {
        switch (option) {
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 'j':
                options->json = true;
                break;
            case 't': {
                char* end = nullptr;
                errno = 0;
                double seconds = std::strtod(optarg, &end);
                if (errno != 0 || end == optarg || *end != '\0' || !std::isfinite(seconds) ||
                    seconds <= 0 || seconds > 86400) {
                    return Usage(std::string("--timeout wants a number of seconds above 0 "
                                             "(at most 86400), not \"") +
                                 optarg + "\"");
                }
                options->timeoutSeconds = seconds;
                break;
            }
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind + 1 != argc) return Usage("give exactly one keyword");
    options->keyword = device::WideFromUtf8(argv[optind]);
    if (!operator_tools::CommandOfKeyword(options->keyword, &options->command)) {
        return Usage(std::string("unknown keyword \"") + argv[optind] +
                     "\": restartsl, restartce, configsl or standby");
    }
    return -1;
}

// The wait up to `end`, rounded up: a wait that ends early only looks once more.
int MillisecondsUntil(Clock::time_point end) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

enum class Withdrawal { NotNeeded, Done, Failed };

// A keyword left in the file would be carried out at some later change of the directory,
// after orvlm-send has ended: not at all as far as the operator knows, or a second time. The
// file is reset to "standby" while it still holds the keyword. Adds what to say to `text`.
Withdrawal Withdraw(const std::string& commandFile, const std::string& written, std::string* text) {
    if (operator_tools::CommandFileBytes(commandFile) != written) return Withdrawal::NotNeeded;
    std::string error;
    if (!operator_tools::WriteCommandFile(commandFile, kStandbyKeyword, &error)) {
        *text += "; could not withdraw it (" + error +
                 "): the next change of the command directory carries the action out";
        return Withdrawal::Failed;
    }
    *text += "; withdrawn: the command file reads standby again";
    return Withdrawal::Done;
}

// The withdrawal races the tool: a tool that read the keyword just before the rewrite (a run
// under way, or a tool started again that took the waiting command) logs that read at once.
// Returns the outcome that shows such a read, to be followed to its end, or null.
CommandOutcome* ReadBeforeWithdrawal(operator_tools::LogFollower& log,
                                     operator_tools::ChangeWatch& watch, CommandOutcome& outcome,
                                     CommandOutcome& fresh, operator_tools::SendReport& report) {
    Clock::time_point end = Clock::now() + kReadBeforeWithdrawalWait;
    while (Clock::now() < end) {
        for (const std::u16string& line : log.ReadNew(nullptr)) {
            report.Line(line);
            outcome.Take(operator_tools::MessageOf(line));
            fresh.Take(operator_tools::MessageOf(line));
        }
        if (outcome.ReadTheCommand()) return &outcome;
        if (fresh.ReadTheCommand()) return &fresh;
        watch.Wait(MillisecondsUntil(end));
    }
    return nullptr;
}

// Follows the log until the outcome and the report of the tool's own rewrite are in, or the
// time is up. Where the log cannot be read, the command file alone answers: the wait ends once
// it reads "standby" (read only when its stamp changed, as an open would cost the tool a
// probe).
std::string Follow(operator_tools::LogFollower& log, operator_tools::ChangeWatch& watch,
                   CommandOutcome& outcome, operator_tools::SendReport& report,
                   const std::string& commandFile, Clock::time_point deadline) {
    Clock::time_point ownReportDeadline{};
    std::string problem;
    const std::string kStandbyBytes = Utf16LeBytes(std::u16string(kStandbyKeyword) + u"\n");
    operator_tools::FileStamp seen = operator_tools::StampOf(commandFile);
    for (;;) {
        std::string notice;
        for (const std::u16string& line : log.ReadNew(&notice)) {
            report.Line(line);
            bool known = outcome.OutcomeKnown();
            outcome.Take(operator_tools::MessageOf(line));
            if (!known && outcome.OutcomeKnown()) ownReportDeadline = Clock::now() + kOwnReportWait;
        }
        if (!notice.empty()) report.Complain(notice);
        if (problem.empty()) problem = log.Problem();
        if (outcome.Finished()) return problem;
        Clock::time_point now = Clock::now();
        // A reset's answer may take the backend's own time-out; the wait is the whole time.
        Clock::time_point end = !outcome.OutcomeKnown() ? deadline
                                : outcome.ResetAnswerPending()
                                    ? std::max(deadline, ownReportDeadline)
                                    : ownReportDeadline;
        if (now >= end) return problem;
        if (!problem.empty() && !outcome.OutcomeKnown()) {
            operator_tools::FileStamp stamp = operator_tools::StampOf(commandFile);
            // Read once it changed; a rewrite under way may show only some of "standby".
            if (!(stamp == seen)) {
                seen = stamp;
                if (operator_tools::CommandFileBytes(commandFile) == kStandbyBytes) return problem;
            }
        }
        watch.Wait(MillisecondsUntil(end));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ReadOptions(argc, argv, &options);
    if (status >= 0) return status;
    std::string keyword = device::Utf8FromWide(options.keyword);
    operator_tools::SendReport report(options.json);

    operator_tools::DeviceRootChoice choice;
    operator_tools::DeviceLocations files = operator_tools::LocateDeviceFiles(&choice);
    std::string missing = operator_tools::FirstMissingFolder(files);
    if (!missing.empty()) {
        std::string root = choice.how == "DEVICE_ROOT"
                               ? "DEVICE_ROOT=" + files.root
                               : files.root + " is " + choice.how + "; DEVICE_ROOT names another";
        report.Complain(missing + " does not exist (" + root +
                        "): no tool can take a command there");
        return report.End(operator_tools::kFailed, keyword, choice);
    }

    // The log and the command file are watched before either is read: every change from then
    // on ends a wait at once.
    operator_tools::ChangeWatch watch;
    watch.Add(files.logFile);
    watch.Add(files.commandFile);
    // Only lines written after the command count.
    operator_tools::LogFollower log(files.logFile);
    log.Open();
    log.StartAtEnd();
    std::string error, warning;
    if (!operator_tools::WriteCommandFile(files.commandFile, options.keyword, &error, &warning)) {
        report.Complain("cannot write the command file " + error);
        return report.End(operator_tools::kFailed, keyword, choice);
    }
    if (!warning.empty()) report.Complain(warning);
    const std::string written = Utf16LeBytes(options.keyword + u"\n");
    auto timeout = std::chrono::duration<double>(options.timeoutSeconds);
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);

    CommandOutcome outcome(options.command);
    operator_tools::SendFacts facts;
    facts.keyword = keyword;
    facts.command = options.command;
    facts.timeoutSeconds = static_cast<long>(std::ceil(options.timeoutSeconds));
    facts.root = files.root;
    facts.logProblem = Follow(log, watch, outcome, report, files.commandFile, deadline);

    if (!outcome.OutcomeKnown() && facts.logProblem.empty()) {
        for (const std::string& writer : operator_tools::WritersOf(files.logFile)) {
            facts.logWriters += (facts.logWriters.empty() ? "" : ", ") + writer;
        }
    }
    auto judge = [&](const CommandOutcome& judged) {
        bool readable = false;
        std::string bytes = operator_tools::CommandFileBytes(files.commandFile, &readable);
        return operator_tools::Judge(judged, facts,
                                     operator_tools::ClassifyCommandFile(bytes, readable, written));
    };
    operator_tools::Verdict verdict = judge(outcome);
    if (verdict.withdraw) {
        std::string withdrawal;
        Withdrawal withdrawn = Withdraw(files.commandFile, written, &withdrawal);
        CommandOutcome fresh(options.command);
        CommandOutcome* goingOn = withdrawn == Withdrawal::Done
                                      ? ReadBeforeWithdrawal(log, watch, outcome, fresh, report)
                                      : nullptr;
        if (goingOn != nullptr) {
            report.Complain(verdict.message + withdrawal + ", but the tool had read " + keyword +
                            " just before; following its processing");
            Follow(log, watch, *goingOn, report, files.commandFile,
                   Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout));
            facts.standbyIsOurWithdrawal = true;
            verdict = judge(*goingOn);
            if (verdict.withdraw &&
                Withdraw(files.commandFile, written, &verdict.message) == Withdrawal::Failed &&
                verdict.status == operator_tools::kNotTaken) {
                verdict.status = operator_tools::kFailed;
            }
        } else {
            // A command that stays in the file is still pending: it did not fail to happen yet.
            if (withdrawn == Withdrawal::Failed && verdict.status == operator_tools::kNotTaken) {
                verdict.status = operator_tools::kFailed;
            }
            verdict.message += withdrawal;
        }
    }
    if (!verdict.message.empty()) report.Complain(verdict.message);
    if (verdict.failed) report.Complain(keyword + " failed");
    return report.End(verdict.status, keyword, choice);
}
