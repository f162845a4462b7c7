/* Preloaded into OrvLmServiceTool by its end-to-end tests to reach moments that timing alone
 * hits only now and then. Each part is switched on by the environment:
 *
 *   ORV_SHIM_READY_FD=N     once the libraries are loaded, before the program's own
 *                           constructors and main, one byte goes to descriptor N
 *   ORV_SHIM_FILE=PATH      the file (its real Linux path) the two faults below are about
 *   ORV_SHIM_FAULT=term     right after the tool's first write to that file or cut of it:
 *                           SIGTERM to the tool, and that thread pauses for 5 s
 *   ORV_SHIM_FAULT=nospace  every write to that file fails with ENOSPC, as on a full file
 *                           system that must find new room even to overwrite (copy on write)
 *   ORV_SHIM_FAULT=termread right after the tool's first read from that file: SIGTERM to the
 *                           tool, and that thread pauses for 1 s
 *   ORV_SHIM_FAULT=nosync   every fsync of that file fails with EIO, as on storage that cannot
 *                           take the data in; the writes themselves go through
 *   ORV_SHIM_MARK=PATH      a line naming the fault is appended there each time it acts
 *
 * The wrappers run inside signal handlers too, so they keep to system calls. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum Fault { kNoFault, kTerm, kNoSpace, kTermAtRead, kNoSync };

static char watchedFile[4096];
static char markFile[4096];
static enum Fault fault = kNoFault;
static int termSent = 0;

static void CopySetting(const char* name, char* into, size_t size) {
    const char* value = getenv(name);
    if (value != NULL) strncpy(into, value, size - 1);
}

__attribute__((constructor)) static void ShimStart(void) {
    CopySetting("ORV_SHIM_FILE", watchedFile, sizeof watchedFile);
    CopySetting("ORV_SHIM_MARK", markFile, sizeof markFile);
    const char* kind = getenv("ORV_SHIM_FAULT");
    if (kind != NULL && strcmp(kind, "term") == 0) fault = kTerm;
    if (kind != NULL && strcmp(kind, "nospace") == 0) fault = kNoSpace;
    if (kind != NULL && strcmp(kind, "termread") == 0) fault = kTermAtRead;
    if (kind != NULL && strcmp(kind, "nosync") == 0) fault = kNoSync;
    const char* ready = getenv("ORV_SHIM_READY_FD");
    if (ready != NULL) {
        int fd = atoi(ready);
        const char byte = 1;
        (void)!syscall(SYS_write, fd, &byte, 1);
        close(fd);
    }
}

static int IsWatchedFile(int fd) {
    if (fault == kNoFault || watchedFile[0] == '\0' || fd < 0) return 0;
    char link[32] = "/proc/self/fd/";
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + fd % 10);
        fd /= 10;
    } while (fd > 0);
    size_t at = strlen(link);
    while (count > 0) link[at++] = digits[--count];
    link[at] = '\0';
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target);
    return length == (ssize_t)strlen(watchedFile) && memcmp(target, watchedFile, length) == 0;
}

static void Mark(const char* text) {
    if (markFile[0] == '\0') return;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, markFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          0644);
    if (fd < 0) return;
    (void)!syscall(SYS_write, fd, text, strlen(text));
    close(fd);
}

static void TermAndPause(const char* mark, time_t seconds) {
    if (__atomic_exchange_n(&termSent, 1, __ATOMIC_SEQ_CST)) return;
    Mark(mark);
    kill(getpid(), SIGTERM);
    struct timespec pause = {seconds, 0};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

static void AfterChange(void) { TermAndPause("term\n", 5); }

ssize_t read(int fd, void* bytes, size_t count) {
    ssize_t got = syscall(SYS_read, fd, bytes, count);
    if (fault == kTermAtRead && got > 0 && IsWatchedFile(fd)) TermAndPause("termread\n", 1);
    return got;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    if (fault == kNoSpace && IsWatchedFile(fd)) {
        Mark("nospace\n");
        errno = ENOSPC;
        return -1;
    }
    ssize_t written = syscall(SYS_write, fd, bytes, count);
    if (fault == kTerm && written > 0 && IsWatchedFile(fd)) AfterChange();
    return written;
}

static int CutFile(int fd, off_t length) {
    int result = (int)syscall(SYS_ftruncate, fd, length);
    if (fault == kTerm && result == 0 && IsWatchedFile(fd)) AfterChange();
    return result;
}

int ftruncate(int fd, off_t length) { return CutFile(fd, length); }
int ftruncate64(int fd, off_t length) { return CutFile(fd, length); }

static int SyncFile(int fd, long call) {
    if (fault == kNoSync && IsWatchedFile(fd)) {
        Mark("nosync\n");
        errno = EIO;
        return -1;
    }
    return (int)syscall(call, fd);
}

int fsync(int fd) { return SyncFile(fd, SYS_fsync); }
int fdatasync(int fd) { return SyncFile(fd, SYS_fdatasync); }
