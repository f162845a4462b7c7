// Reading the tool's event log while the tool writes it.
//
// The log is opened read-only, without a lease or a lock: the tool's open for writing shares
// the file with readers, so a reader that holds it open costs the tool no line (see
// device/core/files/no_sharing_open.h). Only complete lines are handed out.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_lines.h"

namespace operator_tools {

// The byte offset at which the last `count` lines of the open file begin; a last line without
// its line feed counts as a line. Reads backwards in pieces, so a long log costs no memory.
std::uint64_t StartOfLastLines(int fd, std::uint64_t size, std::uint64_t count);

class LogFollower {
  public:
    explicit LogFollower(std::string path) : path_(std::move(path)) {}
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Opens the log when it exists; false (errno set) when it cannot be opened. Only a regular
    // file is read, and the open never waits (a FIFO in the log's place must not hang it).
    bool Open();
    // Why the log cannot be read, e.g. "PATH: Permission denied"; empty while it can, and
    // while it does not exist yet. It stays set until the log is read again.
    const std::string& Problem() const { return problem_; }
    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint64_t Size() const;
    // Where reading begins: a line's start, or the end of the file (when the end lies inside
    // a line, the next line is the first one handed out). A log that does not exist yet is
    // read from its start once it appears.
    void StartAt(std::uint64_t offset);
    void StartAtEnd();

    // The lines completed since the last call. A log that was emptied, or replaced by a new
    // file, is read again from its start, and `notice` says so. No line is lost to either:
    // a replaced log is read to its end before the new one, and of a log that was copied
    // and then emptied (a rotation that keeps the file), the lines written after the last
    // read are taken from the copy, where it lies beside the log.
    std::vector<std::u16string> ReadNew(std::string* notice);
    // The line not yet ended (see LogLineSplitter::Rest).
    std::u16string Rest() const { return lines_.Rest(); }

  private:
    bool Replaced() const;
    void Restart();
    // Reads the open file from the offset reached up to `size`, adding the lines completed.
    void ReadUpTo(std::uint64_t size, std::vector<std::u16string>* lines);
    // The last bytes before the offset reached, as read: a log cut and written anew since,
    // past that offset, no longer holds them there.
    void RememberWhatWasRead();
    bool StillHoldsWhatWasRead() const;
    // The lines after the offset reached in a copy of the log beside it, if one is there.
    void ReadCopiedRest(std::vector<std::u16string>* lines);

    void SetProblem(const std::string& reason);

    std::string path_;
    std::string problem_;
    int fd_ = -1;
    ino_t inode_ = 0;
    std::uint64_t offset_ = 0;
    std::string lastRead_;
    LogLineSplitter lines_;
};

}  // namespace operator_tools
