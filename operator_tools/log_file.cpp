#include "log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace operator_tools {
namespace {

constexpr std::uint64_t kPiece = 64 * 1024;  // even, so pieces keep the units aligned
// How much of what was read is compared to see the log cut and written anew: a line's worth,
// time stamp and all.
constexpr std::uint64_t kFingerprint = 128;
// The tool holds the log's lease for one append; two seconds of retries outlast any of them.
constexpr int kLeaseAttempts = 400;
constexpr auto kLeaseRetryPause = std::chrono::milliseconds(5);

bool IsLineFeed(const char* unit) { return unit[0] == '\n' && unit[1] == '\0'; }

bool ReadAt(int fd, char* buffer, std::size_t length, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::uint64_t StartOfLastLines(int fd, std::uint64_t size, std::uint64_t count) {
    std::uint64_t end = size & ~std::uint64_t{1};  // a lone last byte is half a unit
    if (count == 0) return end;
    char unit[2];
    // The last line's own line feed does not begin a line.
    if (end >= 2 && ReadAt(fd, unit, 2, end - 2) && IsLineFeed(unit)) end -= 2;
    std::string piece;
    std::uint64_t seen = 0;
    while (end > 0) {
        std::uint64_t begin = end > kPiece ? end - kPiece : 0;
        piece.resize(end - begin);
        if (!ReadAt(fd, piece.data(), piece.size(), begin)) return begin;
        // A line feed unit is the byte 0A at an even offset with 00 after it.
        for (std::size_t at = piece.size(); at >= 2;) {
            const void* found = memrchr(piece.data(), '\n', at - 1);
            if (found == nullptr) break;
            at = static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
            if (at % 2 == 0 && IsLineFeed(piece.data() + at) && ++seen == count) {
                return begin + at + 2;
            }
            if (at < 2) break;
        }
        end = begin;
    }
    return 0;
}

LogFollower::~LogFollower() {
    if (fd_ >= 0) close(fd_);
}

void LogFollower::SetProblem(const std::string& reason) { problem_ = path_ + ": " + reason; }

bool LogFollower::Open() {
    if (fd_ >= 0) return true;
    // Read-only and nothing else: no lease, no lock, so the tool's writes go on. Not blocking,
    // so that a FIFO at the log's path cannot hang the open; that way the open also fails
    // (EWOULDBLOCK) for the moment the tool holds the log's lease to append a line, and is
    // tried again after it.
    int fd = -1;
    for (int attempt = 0; attempt < kLeaseAttempts; ++attempt) {
        fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != EWOULDBLOCK) break;
        std::this_thread::sleep_for(kLeaseRetryPause);
    }
    if (fd < 0) {
        int cause = errno;
        if (cause != ENOENT) SetProblem(std::strerror(cause));
        errno = cause;
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int cause = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        SetProblem(cause == EISDIR ? std::strerror(EISDIR) : "not a regular file");
        close(fd);
        errno = cause;
        return false;
    }
    fd_ = fd;
    inode_ = info.st_ino;
    problem_.clear();
    return true;
}

std::uint64_t LogFollower::Size() const {
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

void LogFollower::StartAt(std::uint64_t offset) {
    lines_.Clear();
    offset_ = offset;
    RememberWhatWasRead();
}

void LogFollower::StartAtEnd() {
    lines_.Clear();
    offset_ = Size();
    RememberWhatWasRead();
    if (offset_ < 2) return;
    char unit[2];
    if (offset_ % 2 != 0 || !ReadAt(fd_, unit, 2, offset_ - 2) || !IsLineFeed(unit)) {
        lines_.SkipToNextLine();
    }
}

bool LogFollower::Replaced() const {
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 && info.st_ino != inode_;
}

void LogFollower::Restart() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    StartAt(0);
}

void LogFollower::RememberWhatWasRead() {
    lastRead_.clear();
    if (fd_ < 0 || offset_ == 0) return;
    std::uint64_t length = std::min(kFingerprint, offset_);
    lastRead_.resize(static_cast<std::size_t>(length));
    if (!ReadAt(fd_, lastRead_.data(), lastRead_.size(), offset_ - length)) lastRead_.clear();
}

bool LogFollower::StillHoldsWhatWasRead() const {
    if (lastRead_.empty()) return true;
    std::string now(lastRead_.size(), '\0');
    return ReadAt(fd_, now.data(), now.size(), offset_ - now.size()) && now == lastRead_;
}

void LogFollower::ReadCopiedRest(std::vector<std::u16string>* lines) {
    if (lastRead_.empty()) return;
    std::size_t slash = path_.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    // The newest file beside the log that holds what was read, where it was read.
    int copy = -1;
    timespec newest{};
    while (dirent* entry = readdir(entries)) {
        // The log itself is not opened here: an open while the tool holds its lease for an
        // append would disturb that append.
        if (entry->d_name[0] == '.' || entry->d_ino == inode_ ||
            (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
            continue;
        }
        int fd =
            openat(dirfd(entries), entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat info {};
        std::string there(lastRead_.size(), '\0');
        bool holds = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_ino != inode_ &&
                     static_cast<std::uint64_t>(info.st_size) >= offset_ &&
                     ReadAt(fd, there.data(), there.size(), offset_ - there.size()) &&
                     there == lastRead_;
        bool newer = info.st_mtim.tv_sec > newest.tv_sec || (info.st_mtim.tv_sec == newest.tv_sec &&
                                                             info.st_mtim.tv_nsec > newest.tv_nsec);
        if (holds && (copy < 0 || newer)) {
            if (copy >= 0) close(copy);
            copy = fd;
            newest = info.st_mtim;
        } else {
            close(fd);
        }
    }
    closedir(entries);
    if (copy < 0) return;
    std::swap(copy, fd_);
    struct stat info {};
    if (fstat(fd_, &info) == 0) ReadUpTo(static_cast<std::uint64_t>(info.st_size), lines);
    std::swap(copy, fd_);
    close(copy);
}

void LogFollower::ReadUpTo(std::uint64_t size, std::vector<std::u16string>* lines) {
    std::string piece;
    std::uint64_t begun = offset_;
    while (offset_ < size) {
        piece.resize(static_cast<std::size_t>(std::min(kPiece, size - offset_)));
        ssize_t got = pread(fd_, piece.data(), piece.size(), static_cast<off_t>(offset_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) SetProblem(std::strerror(errno));
        if (got <= 0) break;
        problem_.clear();
        lines_.Feed(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        offset_ += static_cast<std::uint64_t>(got);
    }
    for (std::u16string& line : lines_.TakeLines()) lines->push_back(std::move(line));
    if (offset_ != begun) RememberWhatWasRead();
}

std::vector<std::u16string> LogFollower::ReadNew(std::string* notice) {
    std::vector<std::u16string> lines;
    if (fd_ >= 0 && Replaced()) {
        // The old file is still open: what was written to it before it was replaced comes
        // first.
        ReadUpTo(Size(), &lines);
        Restart();
        if (notice != nullptr)
            *notice = "the log was replaced by a new file; reading it from its start";
    }
    if (!Open()) return lines;
    std::uint64_t size = Size();
    if (size < offset_ || !StillHoldsWhatWasRead()) {
        ReadCopiedRest(&lines);
        StartAt(0);
        if (notice != nullptr) *notice = "the log was emptied; reading it from its start";
    }
    ReadUpTo(size, &lines);
    return lines;
}

}  // namespace operator_tools
