#include "lease_signal.h"

#include <signal.h>

#include <mutex>

namespace device {
namespace {

void IgnoreLeaseBreak(int) {}

}  // namespace

void EnsureLeaseBreakSignalHandled() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) != 0) return;
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) return;
        // The holder lets go of its file within one short operation; there is nothing to do
        // on a break but to keep the process alive.
        struct sigaction quiet {};
        quiet.sa_handler = IgnoreLeaseBreak;
        quiet.sa_flags = SA_RESTART;
        sigemptyset(&quiet.sa_mask);
        sigaction(SIGIO, &quiet, nullptr);
    });
}

}  // namespace device
