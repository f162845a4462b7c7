/*
 * Writes a command as one line of UTF-16LE, reads back the start of the file, and takes stat
 * stamps to compare. Writing prefers the file that is already there and creates one only when the
 * name is absent; only a file created here is handed to its directory's group. A descriptor owner
 * closes the file on early returns, while a completed write closes it by hand so that an error
 * from close reaches the caller.
 */
#include "command_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "log_lines.h"

namespace operator_tools {
namespace {

constexpr mode_t kNewFileMode = 0660;

// Closes what it holds on every path out (the tools stay off the layer's own helpers).
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Leaves -1 behind, so the destructor does not close the same number a second time.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file gets the directory's group (and, for root, its owner) and group write, set
// explicitly: the umask may have taken the group's write away.
std::string GiveToDirectory(int fd, const std::string& path) {
    struct stat directory {};
    if (stat(DirectoryOf(path).c_str(), &directory) != 0) {
        return "cannot read the command directory's owner: " + std::string(std::strerror(errno));
    }
    // An owner of -1 tells fchown to leave the owner as it is; giving a file to another user needs
    // root's rights.
    uid_t owner = geteuid() == 0 ? directory.st_uid : static_cast<uid_t>(-1);
    std::string warning;
    if (fchown(fd, owner, directory.st_gid) != 0) {
        warning = "could not give the new command file the directory's " +
                  std::string(geteuid() == 0 ? "owner and group" : "group") + " (" +
                  std::strerror(errno) + "): a tool of another user may not rewrite it";
    }
    // The mode is set even when fchown failed, because the call stands before the test of the
    // warning; the first warning is the one kept.
    if (fchmod(fd, kNewFileMode) != 0 && warning.empty()) {
        warning = "could not make the new command file group-writable (" +
                  std::string(std::strerror(errno)) +
                  "): a tool of another user may not rewrite it";
    }
    return warning;
}

}  // namespace

bool WriteCommandFile(const std::string& path, std::u16string_view text, std::string* error,
                      std::string* warning) {
    std::string bytes = Utf16LeBytes(std::u16string(text) + u"\n");
    bool created = false;
    // Without O_CREAT this succeeds only on an existing file. O_NOFOLLOW makes the open fail where
    // the name is a symbolic link.
    Descriptor fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT) {
        // Nothing is held at this point, so reset closes nothing and errno from this open still
        // stands for the EEXIST test. O_EXCL makes success mean that this call made the file.
        fd.reset(
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
        created = fd.valid();
        // Made by another writer in the meantime: that one is rewritten in place.
        if (!fd.valid() && errno == EEXIST) {
            fd.reset(open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
        }
    }
    if (!fd.valid()) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (created) {
        std::string problem = GiveToDirectory(fd.get(), path);
        if (warning != nullptr) *warning = problem;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (written <= 0) {
            *error = path + ": " + std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        // A write may take only a part: if 12 of 20 bytes went out, the next turn sends the other
        // 8 from offset 12.
        done += static_cast<std::size_t>(written);
    }
    // The close is what the tool's watcher reports; the file is free from here on.
    if (close(fd.release()) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string CommandFileBytes(const std::string& path, bool* readable) {
    std::string bytes;
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (readable != nullptr) *readable = fd.valid();
    if (!fd.valid()) return bytes;
    char buffer[256];
    ssize_t got;
    // Sixteen full reads of 256 bytes reach 4096; the seventeenth is still made, but its bytes are
    // not appended.
    while ((got = read(fd.get(), buffer, sizeof buffer)) > 0 && bytes.size() < 4096) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0 && readable != nullptr) *readable = false;
    return bytes;
}

bool FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    // lstat stamps a symbolic link itself, not its target. Any failure gives the stamp of an
    // absent file, and two such stamps compare equal.
    if (lstat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
}

}  // namespace operator_tools
