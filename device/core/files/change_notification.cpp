// Directory change notification over inotify, on the one directory (no subtree).
//
// Which inotify events stand for "a file in the directory was written" was measured with the
// common writers on this system:
//
//   shell redirect (> and >>), Python's write and close   OPEN, MODIFY..., CLOSE_WRITE
//   cp onto a new or an existing file                     (CREATE,) OPEN, MODIFY..., CLOSE_WRITE
//   touch, on an existing or a new file                   (CREATE,) OPEN, ATTRIB, CLOSE_WRITE
//   sed -i, editors saving through a temporary file       temp: CREATE, MODIFY, CLOSE_WRITE;
//                                                         then MOVED_FROM temp, MOVED_TO file
//   mv of a file written elsewhere into the directory     MOVED_TO only
//   a reader (cat, a probe that opens for reading)        OPEN, ACCESS, CLOSE_NOWRITE
//   an open for writing that writes nothing (refused)     OPEN, CLOSE_WRITE
//
// FILE_NOTIFY_CHANGE_LAST_WRITE therefore maps to MOVED_TO, and to CLOSE_WRITE of a file that
// was made or modified (CREATE, MODIFY or ATTRIB) while it was open: one report per finished write,
// whatever the writer, and none for readers or for an open that wrote nothing, such as one refused
// for sharing after it had opened the file. MODIFY and ATTRIB alone are not reported: they come
// once per write call, before the writer has finished. A file written and kept open is
// reported when it is closed. Events about subdirectories, and anything inside them, are not
// reported. Listening to MODIFY also keeps the kernel from folding two writers' CLOSE_WRITE
// events into one: it folds only identical events that follow each other.
//
// A queue overflow means the kernel dropped events: something changed, and nobody can tell
// what or by whom. It is reported as a change, made by another party.
// Failures (the directory deleted or moved away, its storage unmounted) are kept in the
// object; changes seen before them are reported first. Some ends of the directory bring no
// event of its own: a parent renamed or deleted, storage mounted over the directory or over a
// parent, events dropped in an overflow. The parents are watched for their own moves and
// deletions, and the mount table for changes (it reports them to poll as POLLPRI), both on one
// epoll descriptor with the directory's events; at every look at the object the path is then
// checked to still name the watched directory, by its device and inode. Nothing wakes the
// waiter periodically.
//
// Each report also says whether all of its changes were this process's own writes (see
// own_writes.h), so that a program can tell the report of its own rewrite of a file from a
// write made by someone else in the meantime.
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "device_path.h"
#include "kernel/handle_table.h"
#include "kernel/result.h"
#include "kernel/unique_fd.h"
#include "missing_folder.h"
#include "own_writes.h"
#include "support/trace.h"
#include "win_change_notify.h"

namespace {

struct FilterRow {
    DWORD filter;
    std::uint32_t events;
    bool directories;  // whether events about subdirectory entries count for this filter
};

constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kWriteEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
// Watched along with CLOSE_WRITE, to tell a close after writing (or after making the file)
// from one after nothing; the name events end what was seen of a file that leaves the
// directory while open.
constexpr std::uint32_t kModifiedEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE;
constexpr std::uint32_t kWriteCompanions = kModifiedEvents | IN_DELETE | IN_MOVED_FROM;

constexpr FilterRow kFilterTable[] = {
    {FILE_NOTIFY_CHANGE_FILE_NAME, kNameEvents, false},
    {FILE_NOTIFY_CHANGE_DIR_NAME, kNameEvents, true},
    {FILE_NOTIFY_CHANGE_ATTRIBUTES, IN_ATTRIB, true},
    {FILE_NOTIFY_CHANGE_SIZE, kWriteEvents, false},
    {FILE_NOTIFY_CHANGE_LAST_WRITE, kWriteEvents, false},
    {FILE_NOTIFY_CHANGE_LAST_ACCESS, IN_ACCESS, false},
    {FILE_NOTIFY_CHANGE_CREATION, IN_CREATE | IN_MOVED_TO, false},
    {FILE_NOTIFY_CHANGE_SECURITY, IN_ATTRIB, true},
};

constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// The descriptors of one watch: the directory's inotify watch (and its parents') and the
// mount table, both behind the epoll descriptor that a wait polls.
struct WatchFds {
    device::UniqueFd inotify;
    int directoryWatch = -1;
    device::UniqueFd mountTable;  // may be closed: then mounts are seen only through events
    device::UniqueFd epoll;
};

class ChangeNotification : public device::KernelObject, public device::OwnWriteListener {
  public:
    ChangeNotification(WatchFds fds, DWORD filter, std::string path, device::DirectoryId directory)
        : fds_(std::move(fds)), filter_(filter), path_(std::move(path)), directory_(directory) {
        device::AddOwnWriteListener(this, directory);
    }
    // The descriptor closes after the listener is gone.
    ~ChangeNotification() override { device::RemoveOwnWriteListener(this); }
    ChangeNotification(const ChangeNotification&) = delete;
    ChangeNotification& operator=(const ChangeNotification&) = delete;

    int PollFd() const override { return fds_.epoll.get(); }

    device::Result<bool> TryAcquire() override {
        std::lock_guard lock(mutex_);
        Drain();
        if (changed_) {
            origin_ = outside_ ? CHANGE_ORIGIN_ELSEWHERE : CHANGE_ORIGIN_THIS_PROCESS;
            changed_ = false;
            outside_ = false;
            return true;
        }
        if (failure_ != ERROR_SUCCESS) return device::Failure(failure_);
        return false;
    }

    const char* Kind() const override { return "change notification"; }

    // Re-arming only checks that the notification still works: changes that came after the
    // last report stay queued and satisfy the next wait at once.
    device::Result<void> Rearm() {
        std::lock_guard lock(mutex_);
        Drain();
        if (rearmsAfterOverflow_ > 0) --rearmsAfterOverflow_;
        if (failure_ != ERROR_SUCCESS && !changed_) return device::Failure(failure_);
        return {};
    }

    DWORD Origin() {
        std::lock_guard lock(mutex_);
        return origin_;
    }

    void OwnCloseStarting(const std::string& name) override {
        std::lock_guard lock(mutex_);
        ownCloses_.push_back({name, false});
    }

    void OwnCloseDone() override {
        std::lock_guard lock(mutex_);
        for (OwnClose& close : ownCloses_) close.done = true;
    }

  private:
    struct OwnClose {
        std::string name;
        bool done;  // closed: its event is queued
    };

    void Drain() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            ssize_t length = read(fds_.inotify.get(), buffer, sizeof buffer);
            if (length <= 0) break;  // EAGAIN: nothing more queued
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                Take(*event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // A finished close whose event this read did not bring was lost (an overflow).
        std::erase_if(ownCloses_, [](const OwnClose& close) { return close.done; });
        // What woke the poll may have been the mount table, which tells no more than that it
        // changed (the poll took that news), or a parent's move.
        epoll_event ready[2];
        (void)epoll_wait(fds_.epoll.get(), ready, 2, 0);
        CheckDirectory();
    }

    void Take(const inotify_event& event) {
        std::uint32_t mask = event.mask;
        // A parent's events only say that the path may name another directory now.
        if (event.wd != fds_.directoryWatch && (mask & IN_Q_OVERFLOW) == 0) return;
        if (mask & IN_Q_OVERFLOW) {
            TakeOverflow();
        } else if (mask & IN_UNMOUNT) {
            Fail(ERROR_NOT_READY, "storage unmounted");
        } else if (mask & IN_DELETE_SELF) {
            Fail(ERROR_PATH_NOT_FOUND, "directory deleted");
        } else if (mask & IN_MOVE_SELF) {
            Fail(ERROR_PATH_NOT_FOUND, "directory moved away");
        } else if (mask & IN_IGNORED) {
            Fail(ERROR_PATH_NOT_FOUND, "watch removed");
        } else {
            TakeChange(mask, event.len > 0 ? std::string(event.name) : std::string());
        }
    }

    void TakeChange(std::uint32_t mask, const std::string& name) {
        bool own = false;
        if ((mask & IN_ISDIR) == 0) {
            if (mask & kModifiedEvents) modified_.insert(name);
            if (mask & IN_CLOSE_WRITE) {
                own = TakeOwnClose(name);
                // An open that wrote nothing changed nothing; after an overflow, what the
                // file saw while open may be among the dropped events.
                if (modified_.erase(name) == 0 && rearmsAfterOverflow_ == 0)
                    mask &= ~IN_CLOSE_WRITE;
            }
            if (mask & (IN_DELETE | IN_MOVED_FROM)) modified_.erase(name);
        }
        if (Matches(mask)) {
            changed_ = true;
            if (!own) outside_ = true;
        }
    }

    bool TakeOwnClose(const std::string& name) {
        auto match = std::find_if(ownCloses_.begin(), ownCloses_.end(),
                                  [&](const OwnClose& close) { return close.name == name; });
        if (match == ownCloses_.end()) return false;
        ownCloses_.erase(match);
        return true;
    }

    void TakeOverflow() {
        device::Trace("files",
                      "change notification on %s: event queue overflowed, taken as a change",
                      path_.c_str());
        changed_ = true;
        outside_ = true;
        modified_.clear();
        rearmsAfterOverflow_ = 2;
    }

    // The events that tell of the directory's end may be among the dropped ones, or never come
    // at all (see the top of this file): whether the path still names the watched directory is
    // looked up instead.
    void CheckDirectory() {
        if (failure_ != ERROR_SUCCESS) return;
        struct stat now {};
        if (stat(path_.c_str(), &now) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                Fail(ERROR_PATH_NOT_FOUND, "the path names no directory any more");
            }
        } else if (now.st_dev != directory_.device) {
            Fail(ERROR_NOT_READY, "the path names a directory on other storage (a mount)");
        } else if (now.st_ino != directory_.inode) {
            Fail(ERROR_PATH_NOT_FOUND, "the path names another directory");
        }
    }

    bool Matches(std::uint32_t mask) const {
        const bool directory = (mask & IN_ISDIR) != 0;
        for (const FilterRow& row : kFilterTable) {
            if ((filter_ & row.filter) && (mask & row.events) && (!directory || row.directories)) {
                return true;
            }
        }
        return false;
    }

    void Fail(DWORD error, const char* why) {
        if (failure_ != ERROR_SUCCESS) return;  // the first cause is the one worth reporting
        failure_ = error;
        device::Trace("files", "change notification on %s failed: %s", path_.c_str(), why);
    }

    const WatchFds fds_;
    const DWORD filter_;
    const std::string path_;
    const device::DirectoryId directory_;
    std::mutex mutex_;
    bool changed_ = false;
    bool outside_ = false;  // some change since the last report was not this process's own
    DWORD origin_ = CHANGE_ORIGIN_NONE;
    // Files modified while open, by name, until their close.
    std::unordered_set<std::string> modified_;
    // After an overflow, until the re-arm that follows the overflow's report, a close counts
    // as a write even when no modification was seen: it may have been dropped.
    int rearmsAfterOverflow_ = 0;
    std::vector<OwnClose> ownCloses_;
    DWORD failure_ = ERROR_SUCCESS;
};

std::uint32_t InotifyMaskFor(DWORD filter) {
    std::uint32_t mask = kSelfEvents | IN_ONLYDIR;
    for (const FilterRow& row : kFilterTable) {
        if (filter & row.filter) mask |= row.events;
    }
    if (mask & IN_CLOSE_WRITE) mask |= kWriteCompanions;
    return mask;
}

struct Watch {
    WatchFds fds;
    device::DirectoryId directory;
};

// Watches each parent of path for its own move or deletion, up to the file system's root. A
// parent that cannot be watched (no right to read it) is left out: it is still checked
// through the path whenever something else wakes the watch.
void WatchParents(int inotify, const std::string& path) {
    std::string parent = path;
    for (;;) {
        while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
        std::size_t slash = parent.rfind('/');
        if (slash == std::string::npos) return;
        parent.resize(slash == 0 ? 1 : slash);
        if (inotify_add_watch(inotify, parent.c_str(), kSelfEvents | IN_ONLYDIR) < 0) {
            device::Trace("files", "change notification: parent %s not watched, errno %d",
                          parent.c_str(), errno);
        }
        if (parent == "/") return;
    }
}

// The epoll descriptor over the watch and the mount table.
device::Result<void> JoinDescriptors(WatchFds& fds, const std::string& path) {
    fds.epoll = device::UniqueFd(epoll_create1(EPOLL_CLOEXEC));
    if (!fds.epoll.valid()) return device::Failure::FromErrno(errno);
    epoll_event events{};
    events.events = EPOLLIN;
    if (epoll_ctl(fds.epoll.get(), EPOLL_CTL_ADD, fds.inotify.get(), &events) != 0) {
        return device::Failure::FromErrno(errno);
    }
    fds.mountTable = device::UniqueFd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    events.events = EPOLLPRI;
    if (!fds.mountTable.valid() ||
        epoll_ctl(fds.epoll.get(), EPOLL_CTL_ADD, fds.mountTable.get(), &events) != 0) {
        device::Trace("files", "change notification on %s: mount table not watched, errno %d",
                      path.c_str(), errno);
    }
    return {};
}

// An inotify descriptor watching the directory at path, and which directory that is.
device::Result<Watch> WatchDirectory(const std::string& path, std::uint32_t mask) {
    WatchFds fds;
    fds.inotify = device::UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fds.inotify.valid()) {
        int error = errno;
        device::Trace("files", "change notification on %s: inotify_init1 errno %d", path.c_str(),
                      error);
        return device::Failure::FromErrno(error);
    }
    fds.directoryWatch = inotify_add_watch(fds.inotify.get(), path.c_str(), mask);
    if (fds.directoryWatch < 0) {
        int error = errno;
        device::Trace("files", "change notification on %s: inotify_add_watch errno %d",
                      path.c_str(), error);
        if (error == ENOENT || error == ENOTDIR) device::ReportMissingFolder(path);
        // ENOSPC here is the per-user watch limit, not a full disk.
        if (error == ENOSPC) return device::Failure(ERROR_TOO_MANY_OPEN_FILES);
        return device::Failure::FromErrno(error);
    }
    struct stat directory {};
    if (stat(path.c_str(), &directory) != 0) return device::Failure::FromErrno(errno);
    WatchParents(fds.inotify.get(), path);
    DEVICE_TRY(JoinDescriptors(fds, path));
    return Watch{std::move(fds), device::DirectoryId{directory.st_dev, directory.st_ino}};
}

DWORD KnownFilters() {
    DWORD known = 0;
    for (const FilterRow& row : kFilterTable) known |= row.filter;
    return known;
}

}  // namespace

HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter) {
    if (pathName == nullptr || notifyFilter == 0 || (notifyFilter & ~KnownFilters()) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (watchSubtree) {
        // inotify watches one directory; a subtree watch would miss directories made later.
        device::Trace("files", "change notification: subtree watch not supported");
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    device::Result<std::string> linuxPath = device::LinuxPathOf(pathName);
    if (!linuxPath) {
        device::SetLastErrorFrom(linuxPath);
        return INVALID_HANDLE_VALUE;
    }
    const std::string& path = linuxPath.value();
    device::Result<Watch> watch = WatchDirectory(path, InotifyMaskFor(notifyFilter));
    if (!watch) {
        device::SetLastErrorFrom(watch);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = device::InsertObject(std::make_shared<ChangeNotification>(
        std::move(watch.value().fds), notifyFilter, path, watch.value().directory));
    device::Trace("files", "change notification 0x%x on %s, filter 0x%x", handle, path.c_str(),
                  notifyFilter);
    return handle;
}

BOOL FindNextChangeNotification(HANDLE changeHandle) {
    auto notification = device::LookupObjectAs<ChangeNotification>(changeHandle);
    if (!notification) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    device::Result<void> rearmed = notification->Rearm();
    if (!rearmed) {
        device::SetLastErrorFrom(rearmed);
        return FALSE;
    }
    return TRUE;
}

BOOL GetChangeNotificationOrigin(HANDLE changeHandle, LPDWORD origin) {
    auto notification = device::LookupObjectAs<ChangeNotification>(changeHandle);
    if (!notification || origin == nullptr) {
        SetLastError(notification ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *origin = notification->Origin();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE changeHandle) {
    if (!device::LookupObjectAs<ChangeNotification>(changeHandle) ||
        !device::RemoveObject(changeHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
