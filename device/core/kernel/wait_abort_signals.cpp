#include "wait_abort_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "support/trace.h"

namespace device {
namespace {

std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
std::atomic<bool> received{false};
std::mutex armMutex;
std::atomic<int> armCount{0};

void OnWaitAbortSignal(int) {
    int saved = errno;
    received.store(true);
    int fd = wakeWrite.load();
    const char byte = 1;
    if (fd >= 0) (void)!write(fd, &byte, 1);
    errno = saved;
}

void SetAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void ArmWaitAbortSignals() {
    std::lock_guard lock(armMutex);
    if (armCount++ > 0) return;
    if (wakeRead.load() < 0) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
            Trace("kernel", "wait-abort signals not armed: no pipe");
            return;
        }
        wakeRead.store(fds[0]);
        wakeWrite.store(fds[1]);
    }
    SetAction(OnWaitAbortSignal);
}

void DisarmWaitAbortSignals() {
    std::lock_guard lock(armMutex);
    if (armCount == 0 || --armCount > 0) return;
    SetAction(SIG_DFL);
    received.store(false);
    char bytes[16];
    while (read(wakeRead.load(), bytes, sizeof bytes) > 0) {
    }
    // The pipe stays: a signal handler running on another thread may still write to it.
}

int WaitAbortSignalFd() { return armCount > 0 ? wakeRead.load() : -1; }

bool WaitAbortSignalReceived() { return armCount > 0 && received.load(); }

}  // namespace device
