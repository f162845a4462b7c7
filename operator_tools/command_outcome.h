// What the tool's event log says about one command written to the command file.
//
// The tool takes a command on a change of the command directory ("Watch dir has been
// changed.", then "Entering ExecuteStateCommand ..."), reads the file's first line and logs
// each step of the action. When it has rewritten the file to "standby", that rewrite is itself
// a change: the tool reports it once more ("Watch dir has been changed.") and skips it. That
// report belongs to the processing, so the outcome is complete only with it; and a next
// command written after it never meets a report of the tool's own still pending.
//
// The tool that is ending while a processing has not yet reset the file stops that
// processing and leaves the file whole ("Error: Tool ending, config file left unchanged."), and
// a watcher that gives up says so in a last line beginning "ERROR: ": either way the command
// is not carried out.
#pragma once

#include <string>
#include <string_view>

#include "remote_command.h"

namespace operator_tools {

// The command a line of the command file asks for: the action keyword tested last wins,
// wherever the keywords stand (as the tool recognises them).
RemoteCommand RecognisedCommand(std::u16string_view line);
// The keyword's command, or false for a word that is not one of the four keywords.
bool CommandOfKeyword(std::u16string_view keyword, RemoteCommand* command);

class CommandOutcome {
  public:
    // NotCarried: the tool, or its watcher, ended before it carried the command out.
    enum class Result { Pending, Carried, Failed, NotCarried };

    explicit CommandOutcome(RemoteCommand sent) : sent_(sent) {}

    // One log message, without its time stamp, in the order of the log.
    void Take(std::u16string_view message);

    bool Taken() const { return taken_; }
    // The tool read the command sent: from here on it is carried out, or its failure logged.
    bool ReadTheCommand() const { return sent_ != None && read_ == sent_; }
    // The tool took the command but could not open the file to read it, or not reset it to
    // "standby" after reading: the keyword is still in the file, for some later change of
    // the directory to carry out (again).
    bool KeywordLeftInFile() const { return keywordLeft_; }
    // The action's outcome is in the log.
    bool OutcomeKnown() const { return result_ != Result::Pending; }
    // ... and the report of the tool's own rewrite of the file too, where one comes.
    bool Finished() const { return OutcomeKnown() && !awaitingOwnReport_ && !resetAnswerPending_; }
    // The device reset was requested, and whether it was refused is still to come: a refusal
    // is logged when the reset backend answers (after its own time-out at the latest), and
    // the report of the tool's rewrite only after that.
    bool ResetAnswerPending() const { return resetAnswerPending_; }
    Result result() const { return result_; }
    // Why the command failed, or what the operator should know although it was carried out.
    const std::string& Note() const { return note_; }

  private:
    enum class Step { Waiting, Probing, Read, Reset, Acting };

    void Conclude(Result result, std::string note = {});
    bool TakeEnding(std::u16string_view message);
    void TakeAction(std::u16string_view message);

    const RemoteCommand sent_;
    RemoteCommand read_ = None;
    Step step_ = Step::Waiting;
    bool taken_ = false;
    bool keywordLeft_ = false;
    bool rewritten_ = false;
    bool awaitingOwnReport_ = false;
    bool resetAnswerPending_ = false;
    Result result_ = Result::Pending;
    std::string note_;
};

}  // namespace operator_tools
