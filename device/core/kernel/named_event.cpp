#include "named_event.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "support/trace.h"
#include "support/wide_string.h"

namespace device {
namespace {

// A file name has at most 255 bytes; the prefix and escapes have to fit in it.
constexpr std::size_t kMaxFileName = 255;

Result<void> IsPrivateDirectory(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return Failure::FromErrno(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        Trace("event", "event directory %s is not private to this user; refused", path.c_str());
        return Failure::FromErrno(EACCES);
    }
    return {};
}

Result<std::string> PathOf(std::u16string_view name) {
    std::string directory = DEVICE_TRY(EventDirectory());
    std::string file = EventFileName(name);
    if (file.size() > kMaxFileName) return Failure::FromErrno(ENAMETOOLONG);
    return Result<std::string>(directory + "/" + file);
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Held while a name is created or released, so those steps of different processes never
// interleave. The lock goes with the descriptor, also when its process is killed.
Result<UniqueFd> LockDirectory(const std::string& directory) {
    std::string path = directory + "/.lock";
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return Failure::FromErrno(errno);
    while (flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return Failure::FromErrno(errno);
    }
    return Result<UniqueFd>(std::move(fd));
}

Result<UniqueFd> OpenFifo(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return Failure::FromErrno(errno);
        UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.valid()) return Failure::FromErrno(errno);
        struct stat info {};
        if (fstat(fd.get(), &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == geteuid()) {
            return Result<UniqueFd>(std::move(fd));
        }
        // Not one of ours: only this user can write here, so it is debris; replace it.
        fd.reset();
        unlink(path.c_str());
    }
    return Failure::FromErrno(EEXIST);
}

// A directory of this user that no other user can write in: owned by the user, writable by
// nobody else.
bool IsOwnDirectory(const std::string& path, bool followLink) {
    struct stat info {};
    if ((followLink ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

// The user's home as the password database has it, when it is the user's own.
std::string OwnHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    std::string home = found->pw_dir;
    return IsOwnDirectory(home, true) ? home : std::string();
}

}  // namespace

std::string EventPlace() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return runtime;
    std::string userRuntime = "/run/user/" + std::to_string(geteuid());
    if (IsOwnDirectory(userRuntime, false)) return userRuntime;
    if (geteuid() == 0) return "/run";
    std::string home = OwnHome();
    if (home.empty()) return {};
    std::string cache = home + "/.cache";
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return cache;
}

Result<std::string> EventDirectory() {
    std::string place = EventPlace();
    if (place.empty()) {
        Trace("event", "no place for events: no runtime directory and no home of this user");
        return Failure::FromErrno(ENOENT);
    }
    std::string path = place + "/orvlm-events";
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Failure::FromErrno(errno);
    DEVICE_TRY(IsPrivateDirectory(path));
    return Result<std::string>(std::move(path));
}

std::string EventFileName(std::u16string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string file = "e-";
    for (unsigned char byte : Utf8FromWide(name)) {
        if (byte == '/' || byte == '%' || byte < 0x20 || byte == 0x7F) {
            file += '%';
            file += kHex[byte >> 4];
            file += kHex[byte & 0xF];
        } else {
            file += static_cast<char>(byte);
        }
    }
    return file;
}

Result<NamedEventFd> OpenNamedEvent(std::u16string_view name, bool initialState) {
    std::string path = DEVICE_TRY(PathOf(name));
    UniqueFd lock = DEVICE_TRY(LockDirectory(DirectoryOf(path)));
    NamedEventFd opened;
    opened.fd = DEVICE_TRY(OpenFifo(path));
    opened.path = std::move(path);
    if (flock(opened.fd.get(), LOCK_EX | LOCK_NB) == 0) {
        // Nobody else holds it: a new event, whatever a killed holder may have left.
        if (initialState) {
            const char byte = 1;
            (void)!write(opened.fd.get(), &byte, 1);
        }
    } else {
        opened.existed = true;
    }
    flock(opened.fd.get(), LOCK_SH);
    return Result<NamedEventFd>(std::move(opened));  // the directory's lock goes after this
}

void ReleaseNamedEvent(UniqueFd fd, const std::string& path) {
    Result<UniqueFd> lock = LockDirectory(DirectoryOf(path));
    fd.reset();
    if (!lock) return;
    UniqueFd probe(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (probe.valid() && flock(probe.get(), LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
}

NamedEventGuard::NamedEventGuard() {
    Result<std::string> directory = EventDirectory();
    if (!directory) return;
    if (Result<UniqueFd> lock = LockDirectory(directory.value())) lock_ = std::move(lock).value();
}

NamedEventGuard::~NamedEventGuard() = default;

}  // namespace device
