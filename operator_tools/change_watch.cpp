#include "change_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace operator_tools {
namespace {

constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kOwnFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderAboveEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// How often a watch-less wait looks again.
constexpr int kFallbackPauseMs = 50;

// File systems whose files other machines change too: their changes are not reported here.
bool ChangedElsewhereUnseen(const std::string& path) {
    struct statfs info {};
    std::string at = path;
    while (statfs(at.c_str(), &info) != 0) {
        std::size_t slash = at.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        at.resize(slash);
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE (sshfs and the like)
        case 0x01021997:  // 9P
        case 0x73757245:  // Coda
        case 0x564C:      // NCP
            return true;
        default:
            return false;
    }
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ChangeWatch::ChangeWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ChangeWatch::~ChangeWatch() {
    if (fd_ >= 0) close(fd_);
}

void ChangeWatch::Add(const std::string& path) {
    if (ChangedElsewhereUnseen(path)) elsewhere_ = true;
    watched_.push_back(Watched{path});
    Arm(watched_.back());
}

void ChangeWatch::Arm(Watched& watched) {
    if (fd_ < 0) return;
    struct stat info {};
    bool exists = stat(watched.path.c_str(), &info) == 0;
    if (!exists || info.st_ino != watched.inode) {
        // The file that had the name is gone or is another one now: its watch would only
        // report changes that no longer concern the name.
        if (watched.file >= 0) inotify_rm_watch(fd_, watched.file);
        watched.file = -1;
        watched.inode = 0;
    }
    if (exists && watched.file < 0) {
        // Added to, not replacing, what another watched name asked of the same file.
        watched.file = inotify_add_watch(fd_, watched.path.c_str(), kFileEvents | IN_MASK_ADD);
        watched.inode = watched.file >= 0 ? info.st_ino : 0;
    }
    std::string folder = FolderOf(watched.path);
    watched.direct = true;
    for (;;) {
        int wd = inotify_add_watch(
            fd_, folder.c_str(),
            (watched.direct ? kOwnFolderEvents : kFolderAboveEvents) | IN_ONLYDIR | IN_MASK_ADD);
        if (wd >= 0 || folder == "/" || folder == ".") {
            watched.folder = wd;
            return;
        }
        folder = FolderOf(folder);
        watched.direct = false;
    }
}

bool ChangeWatch::Concerns(int wd, const char* name, std::uint32_t mask) {
    bool concerns = false;
    for (Watched& watched : watched_) {
        bool hit = false;
        if (wd == watched.file) {
            hit = true;
        } else if (wd == watched.folder) {
            // In the file's own folder only its own name counts; above it, any folder that
            // comes or goes may be one on the way to it.
            hit = !watched.direct || (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0 ||
                  NameOf(watched.path) == name;
        }
        if (!hit) continue;
        concerns = true;
        if (wd != watched.file || (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB)) != 0) {
            Arm(watched);
        }
    }
    return concerns;
}

bool ChangeWatch::Wait(int timeoutMs) {
    if (fd_ < 0 || elsewhere_) {
        int pause = timeoutMs < 0 || timeoutMs > kFallbackPauseMs ? kFallbackPauseMs : timeoutMs;
        usleep(static_cast<useconds_t>(pause) * 1000);
        return true;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0) {
            auto rest = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        pollfd ready{fd_, POLLIN, 0};
        int got = poll(&ready, 1, left);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        alignas(inotify_event) char events[4096];
        bool changed = false;
        ssize_t length;
        while ((length = read(fd_, events, sizeof events)) > 0) {
            for (char* at = events; at < events + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // A queue that overflowed lost events: anything may have changed.
                if ((event->mask & IN_Q_OVERFLOW) != 0 ||
                    Concerns(event->wd, event->len > 0 ? event->name : "", event->mask)) {
                    changed = true;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        if (changed) return true;
    }
}

}  // namespace operator_tools
