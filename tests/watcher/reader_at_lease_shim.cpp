// Preloaded into a process under test: whenever the process asks for a write lease on a
// descriptor open for writing of a file named ORV_SHIM_READER_AT_LEASE, another reader opens
// that file at that very instant (after the sharing check on a read-only descriptor, before
// the lease on the descriptor for writing). The lease is then refused, as it would be for a
// reader of another program that slipped in, and the reader closes again at once.
// With ORV_SHIM_READER_AT_READ_LEASE=N the reader slips in at the Nth write lease asked for
// on a read-only descriptor of that file instead (a probe, or an open for reading without
// sharing), and only then.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool NamesTheRacedFile(int fd) {
    const char* wanted = std::getenv("ORV_SHIM_READER_AT_LEASE");
    if (wanted == nullptr || *wanted == '\0') return false;
    char target[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : target, wanted) == 0;
}

int readLeases = 0;

// Whether a reader slips in at this write lease on a descriptor with these flags.
bool SlipsIn(int fd, long flags) {
    const char* atRead = std::getenv("ORV_SHIM_READER_AT_READ_LEASE");
    if (atRead == nullptr) return (flags & O_ACCMODE) != O_RDONLY && NamesTheRacedFile(fd);
    if ((flags & O_ACCMODE) != O_RDONLY || !NamesTheRacedFile(fd)) return false;
    return __atomic_add_fetch(&readLeases, 1, __ATOMIC_SEQ_CST) == std::atoi(atRead);
}

long Fcntl(int fd, int command, void* argument) {
    const auto value = reinterpret_cast<long>(argument);
    int reader = -1;
    if (command == F_SETLEASE && value == F_WRLCK) {
        long flags = syscall(SYS_fcntl, fd, F_GETFL);
        if (flags >= 0 && SlipsIn(fd, flags)) {
            std::string link = "/proc/self/fd/" + std::to_string(fd);
            reader = open(link.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    long result = syscall(SYS_fcntl, fd, command, argument);
    if (reader >= 0) {
        int saved = errno;
        close(reader);
        errno = saved;
    }
    return result;
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return static_cast<int>(Fcntl(fd, command, argument));
}

extern "C" int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return static_cast<int>(Fcntl(fd, command, argument));
}
