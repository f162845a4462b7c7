/*
 * Follows one sent command through the tool's log, message by message, and settles how it ended.
 * Each message is first tested for the end of the tool or its watcher; then it either completes an
 * outcome already known or moves the step on from waiting through probing, reading and resetting
 * to acting. A known outcome and a finished one differ: two flags hold back the finish while the
 * report of the rewrite or the answer to a device reset is due. Messages must come in log order,
 * since a step ignores those it does not expect.
 */
#include "command_outcome.h"

#include "log_texts.h"
#include "support/wide_string.h"

namespace operator_tools {
namespace {

// The log's texts as the tool writes them (log_texts.h); a format's line is known by what
// stands before its first value.
constexpr std::u16string_view kChanged = kLogWatchDirChanged;
constexpr std::u16string_view kEntering = kLogEnteringExecute;
constexpr std::u16string_view kOpenFailed = LogTextBefore(kLogOpenFileFailed);
constexpr std::u16string_view kReading = kLogReadingFile;
constexpr std::u16string_view kFound = LogTextBefore(kLogCommandFound);
constexpr std::u16string_view kReset = kLogFileReset;
constexpr std::u16string_view kWriteFailed = LogTextBefore(kLogWriteFileFailed);
constexpr std::u16string_view kReboot = kLogRebootInitiated;
constexpr std::u16string_view kRebootFailed = LogTextBefore(kLogRebootFailed);
constexpr std::u16string_view kRebootWithheld = kLogRebootWithheld;
constexpr std::u16string_view kToolEnding = kLogToolEnding;
constexpr std::u16string_view kWatcherEnded = kLogWatcherGaveUp;
constexpr std::u16string_view kStarted = kLogRuntimeStarted;
constexpr std::u16string_view kStartFailed = kLogRuntimeStartFailed;

// Only words the notes for the operator; None is spelt as the standby keyword.
const char* KeywordOf(RemoteCommand command) {
    switch (command) {
        case RestartDevice:
            return "restartce";
        case RestartRuntime:
            return "restartsl";
        case ConfigureRuntime:
            return "configsl";
        case None:
            break;
    }
    return "standby";
}

}  // namespace

// Each later match overwrites the earlier one, so a line with both the device and the configure
// keyword gives ConfigureRuntime. A line with no keyword gives None, just as standby does.
RemoteCommand RecognisedCommand(std::u16string_view line) {
    RemoteCommand command = None;
    if (line.find(kRestartDeviceKeyword) != std::u16string_view::npos) command = RestartDevice;
    if (line.find(kRestartRuntimeKeyword) != std::u16string_view::npos) command = RestartRuntime;
    if (line.find(kConfigureRuntimeKeyword) != std::u16string_view::npos) {
        command = ConfigureRuntime;
    }
    return command;
}

// The whole word must match here, unlike the search within a line above. On false, the caller's
// command is left untouched.
bool CommandOfKeyword(std::u16string_view keyword, RemoteCommand* command) {
    const struct {
        std::u16string_view keyword;
        RemoteCommand command;
    } keywords[] = {{kRestartDeviceKeyword, RestartDevice},
                    {kRestartRuntimeKeyword, RestartRuntime},
                    {kConfigureRuntimeKeyword, ConfigureRuntime},
                    {kStandbyKeyword, None}};
    for (const auto& known : keywords) {
        if (keyword == known.keyword) {
            *command = known.command;
            return true;
        }
    }
    return false;
}

// An empty note keeps the one stored earlier, such as that the file held another command; the
// result is replaced in any case.
void CommandOutcome::Conclude(Result result, std::string note) {
    result_ = result;
    if (!note.empty()) note_ = std::move(note);
}

// The tool's end, or its watcher's, stops whatever is still to come: an outcome not logged yet
// is never logged, and a report of the tool's own rewrite never comes.
bool CommandOutcome::TakeEnding(std::u16string_view message) {
    bool toolEnding = message == kToolEnding;
    if (!toolEnding && !message.starts_with(kWatcherEnded)) return false;
    awaitingOwnReport_ = false;
    resetAnswerPending_ = false;
    // An outcome already logged stands; with both flags cleared above, it now counts as finished.
    if (OutcomeKnown()) return true;
    if (toolEnding) {
        Conclude(Result::NotCarried,
                 "the tool ended before it carried the command out and left the command file "
                 "unchanged");
    } else {
        Conclude(Result::NotCarried, "the tool's watcher gave up (\"" +
                                         device::Utf8TextFromWide(message) +
                                         "\"): the tool takes no command any more");
    }
    return true;
}

void CommandOutcome::Take(std::u16string_view message) {
    if (TakeEnding(message)) return;
    if (OutcomeKnown()) {
        // The report of a change ends both waits, so a refusal logged after it no longer alters
        // the result.
        if (message == kChanged) awaitingOwnReport_ = resetAnswerPending_ = false;
        // A requested device reset was concluded beforehand, so a refusal has to overturn that
        // result. The wait for the rewrite's report is left as it was.
        if (resetAnswerPending_ && message.starts_with(kRebootFailed)) {
            resetAnswerPending_ = false;
            Conclude(Result::Failed, "the device reset was refused or failed (\"" +
                                         device::Utf8TextFromWide(message) + "\")");
        }
        return;
    }
    switch (step_) {
        case Step::Waiting:
            // The shortcut below excludes a sent None: every line without a keyword is recognised
            // as None, so an earlier run's line could not be told from the answer to this command.
            if (message == kEntering) {
                taken_ = true;
                step_ = Step::Probing;
            } else if (message.starts_with(kFound) && sent_ != None &&
                       RecognisedCommand(message.substr(kFound.size())) == sent_) {
                // The tool was busy: a run that began before the write, still probing the
                // file, read the command. The report of the write then comes with that run's
                // rewrite, and the run after it reads "standby".
                taken_ = true;
                // The same message is taken again, now as the line read; this goes one level deep,
                // because the Read step does not call back.
                step_ = Step::Read;
                Take(message);
            }
            return;
        case Step::Probing:
            if (message.starts_with(kOpenFailed)) {
                keywordLeft_ = true;
                Conclude(Result::Failed,
                         "the tool could not open the command file: another program held it "
                         "open for more than five seconds, or it is gone");
            } else if (message == kReading) {
                step_ = Step::Read;
            }
            return;
        case Step::Read:
            if (!message.starts_with(kFound)) return;
            read_ = RecognisedCommand(message.substr(kFound.size()));
            // Processing goes on with the command that was read, as that is what the tool acts on;
            // the note keeps the difference for the final result.
            if (read_ != sent_) {
                note_ = "the command file held \"" +
                        device::Utf8TextFromWide(message.substr(kFound.size())) +
                        "\" when the tool read it, not " + KeywordOf(sent_);
            }
            // With None there is no reset or action to await, so the outcome is also finished at
            // once. If a restart was sent but standby was read, it fails with the note set above.
            if (read_ == None) {
                Conclude(sent_ == None ? Result::Carried : Result::Failed);
            } else {
                step_ = Step::Reset;
            }
            return;
        case Step::Reset:
            if (message == kReset) {
                rewritten_ = true;
            } else if (message.starts_with(kOpenFailed) || message.starts_with(kWriteFailed)) {
                // A write that failed may have changed the file before it failed (a cut or a
                // flush), and then its report follows; where it wrote nothing, no report
                // comes and the bounded wait for one ends it.
                rewritten_ = message.starts_with(kWriteFailed);
                keywordLeft_ = true;
                note_ = "the tool could not reset the command file to standby";
                if (read_ == ConfigureRuntime) {
                    Conclude(Result::Failed);
                    return;
                }
            } else {
                return;
            }
            step_ = Step::Acting;
            // A failed open wrote nothing, so no report of a rewrite is awaited after it.
            awaitingOwnReport_ = rewritten_;
            // Configuring has no later message to wait for: the reset itself concludes it, and
            // only the report of the rewrite may still be due.
            if (read_ == ConfigureRuntime)
                Conclude(read_ == sent_ ? Result::Carried : Result::Failed);
            return;
        case Step::Acting:
            TakeAction(message);
            return;
    }
}

// Looks only for messages that belong to the command read; others leave the outcome pending. An
// action that succeeds for a command other than the one sent still counts as Failed.
void CommandOutcome::TakeAction(std::u16string_view message) {
    Result carried = read_ == sent_ ? Result::Carried : Result::Failed;
    if (read_ == RestartDevice && message == kReboot) {
        Conclude(carried);
        // The request alone gives the result for now; this flag lets a later refusal change it.
        resetAnswerPending_ = true;
    } else if (read_ == RestartDevice && message == kRebootWithheld) {
        Conclude(Result::Failed, note_ +
                                     "; the device reset was not requested, as its command "
                                     "stayed in the file");
    } else if (read_ == RestartRuntime && message == kStarted) {
        // No note is passed, so a runtime that started can be Carried and still tell that the file
        // was not reset.
        Conclude(carried);
    } else if (read_ == RestartRuntime && message == kStartFailed) {
        // An earlier note, about a different command or a failed reset, takes precedence over the
        // general text.
        Conclude(Result::Failed, note_.empty() ? "the runtime did not start; the lines above "
                                                 "give the runtime library's code"
                                               : note_);
    }
}

}  // namespace operator_tools
