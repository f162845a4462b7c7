#include "no_sharing_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "kernel/unique_fd.h"
#include "lease_signal.h"
#include "support/trace.h"
#include "win_error.h"

namespace device {
namespace {

enum class Lease { Taken, Busy, CannotTell };

int AccessFlags(FileAccess access) {
    switch (access) {
        case FileAccess::Read:
            return O_RDONLY;
        case FileAccess::Write:
            return O_WRONLY;
        case FileAccess::ReadWrite:
            return O_RDWR;
    }
    return O_RDONLY;
}

// Opens without following a final symbolic link, without blocking on a lease or a FIFO, and
// only regular files.
Result<UniqueFd> OpenRegular(const std::string& path, int flags) {
    UniqueFd fd(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        int cause = errno;
        if (cause == ELOOP) Trace("files", "open %s: a symbolic link, refused", path.c_str());
        if (cause == EWOULDBLOCK) Trace("files", "open %s: held by another party", path.c_str());
        return Failure::FromErrno(cause);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Trace("files", "open %s: not a regular file, refused", path.c_str());
        return Failure(ERROR_ACCESS_DENIED);
    }
    return fd;
}

Lease TakeLease(int fd, int type, const std::string& path) {
    EnsureLeaseBreakSignalHandled();
    if (fcntl(fd, F_SETLEASE, type) == 0) return Lease::Taken;
    int cause = errno;
    if (cause == EAGAIN) return Lease::Busy;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        Trace("files", "open %s: lease refused (%s), flock held by another party", path.c_str(),
              std::strerror(cause));
        return Lease::Busy;
    }
    Trace("files", "open %s: lease refused (%s), other openers cannot be seen: taken as free",
          path.c_str(), std::strerror(cause));
    return Lease::CannotTell;
}

int CreationFlags(const OpenRequest& request) {
    int flags = 0;
    if (request.create) flags |= O_CREAT;
    if (request.mustBeNew) flags |= O_CREAT | O_EXCL;
    return flags;
}

Result<OpenedFile> Truncated(UniqueFd fd, bool appends, const OpenRequest& request) {
    if (request.truncate && ftruncate(fd.get(), 0) != 0) return Failure::FromErrno(errno);
    return OpenedFile{std::move(fd), appends};
}

Failure SharingViolation(const std::string& path, const char* why) {
    Trace("files", "open %s: %s, sharing violation", path.c_str(), why);
    return Failure(ERROR_SHARING_VIOLATION);
}

// Whether another party holds the file, judged on a read-only descriptor, so that a refused
// open usually never opens the file for writing at all. A reader that comes in between this
// check and the lease on the descriptor for writing still gets that open refused; it wrote
// nothing, and the layer's change notifications take such a close for no change.
Result<bool> HeldByOthers(const std::string& path, const OpenRequest& request) {
    UniqueFd probe = DEVICE_TRY(OpenRegular(path, O_RDONLY | CreationFlags(request)));
    return TakeLease(probe.get(), F_WRLCK, path) == Lease::Busy;
}

Result<OpenedFile> OpenAlone(const std::string& path, const OpenRequest& request) {
    int creation = CreationFlags(request);
    if (request.access != FileAccess::Read) {
        Result<bool> held = HeldByOthers(path, request);
        if (held && held.value()) return SharingViolation(path, "another handle is open");
        // A file this user may write but not read is judged on the descriptor for writing.
        if (held) {
            creation = 0;  // the probe has made a missing file
        } else if (held.error() != ERROR_ACCESS_DENIED) {
            return Failure(held.error());
        }
    }
    UniqueFd fd = DEVICE_TRY(OpenRegular(path, AccessFlags(request.access) | creation));
    if (TakeLease(fd.get(), F_WRLCK, path) == Lease::Busy) {
        return SharingViolation(path, "another handle is open");
    }
    return Truncated(std::move(fd), false, request);
}

// True when some other party has the file open for writing.
bool HasOtherWriter(const std::string& path) {
    Result<UniqueFd> probe = OpenRegular(path, O_RDONLY);
    if (!probe) return probe.error() == ERROR_SHARING_VIOLATION;
    Lease lease = TakeLease(probe.value().get(), F_RDLCK, path);
    if (lease == Lease::Taken) fcntl(probe.value().get(), F_SETLEASE, F_UNLCK);
    return lease == Lease::Busy;
}

Result<OpenedFile> OpenAmongReaders(const std::string& path, const OpenRequest& request) {
    if (request.access == FileAccess::Read) {
        UniqueFd fd = DEVICE_TRY(OpenRegular(path, O_RDONLY | CreationFlags(request)));
        // The read lease, held until the close, keeps writers out while we read.
        if (TakeLease(fd.get(), F_RDLCK, path) == Lease::Busy) {
            return SharingViolation(path, "open for writing elsewhere");
        }
        return Truncated(std::move(fd), false, request);
    }
    int flags = AccessFlags(request.access) | O_APPEND;
    UniqueFd fd = DEVICE_TRY(OpenRegular(path, flags | CreationFlags(request)));
    if (TakeLease(fd.get(), F_WRLCK, path) != Lease::Busy) {
        return Truncated(std::move(fd), true, request);
    }
    // Others have it open; our own descriptor would spoil the read-lease probe.
    fd.reset();
    if (HasOtherWriter(path)) return SharingViolation(path, "open for writing elsewhere");
    UniqueFd again = DEVICE_TRY(OpenRegular(path, flags));
    Trace("files", "open %s: shared with readers", path.c_str());
    return Truncated(std::move(again), true, request);
}

}  // namespace

Result<OpenedFile> OpenFileShared(const std::string& path, const OpenRequest& request) {
    switch (request.sharing) {
        case FileSharing::None:
            return OpenAlone(path, request);
        case FileSharing::Read:
            return OpenAmongReaders(path, request);
        case FileSharing::Any:
            break;
    }
    int flags = AccessFlags(request.access) | CreationFlags(request);
    UniqueFd fd = DEVICE_TRY(OpenRegular(path, flags | (request.truncate ? O_TRUNC : 0)));
    return OpenedFile{std::move(fd), false};
}

}  // namespace device
