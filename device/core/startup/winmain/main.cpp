// The process entry of a windowed program: the end signals become close requests read by the
// message loop, then WinMain runs and its result ends the process. The end signals are held
// (blocked) from before the first constructor runs until the self-pipe is armed, so that one
// sent at any moment of the start-up ends the program its orderly way too. (The wait-abort
// signals of kernel/wait_abort_signals.h are another mechanism: they fail waits instead.)
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/trace.h"
#include "support/wide_string.h"
#include "user/presenter.h"
#include "user/presenter_modules.h"
#include "win_user.h"
#include "winmain_entry.h"

namespace {

// The end signals' pipe is held for the whole run and never closed: a handler may write to it
// until the process is gone, and a closed number could by then name another file.
int signalWrite = -1;

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, number);
    return set;
}

// Entries of .preinit_array run before the constructors of every library and of the program.
void HoldEndSignals(int, char**, char**) {
    sigset_t set = EndSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

[[gnu::used,
  gnu::section(".preinit_array")]] void (*const holdEndSignalsAtStart)(int, char**,
                                                                       char**) = HoldEndSignals;

// Only the byte is written here; the close request is made by the loop that reads it.
void OnEndSignal(int number) {
    int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!write(signalWrite, &byte, 1);
    errno = saved;
}

void OnSignalReadable(void* context) {
    const int fd = *static_cast<int*>(context);
    unsigned char bytes[16];
    ssize_t got = read(fd, bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        device::Trace("startup", "signal %d: close request", bytes[i]);
    }
    if (got > 0) device::user::InputCloseRequestAll();
}

// A signal held since the start is delivered at the unblocking, to the handler.
void ArmEndSignals() {
    static int signalRead = -1;
    sigset_t held = EndSignals();
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        device::Trace("startup", "end signals keep their default action: no pipe (errno %d)",
                      errno);
        pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
        return;
    }
    signalRead = fds[0];
    signalWrite = fds[1];
    device::user::AddInputSource(signalRead, OnSignalReadable, &signalRead);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

std::u16string CommandLine(int argc, char** argv) {
    std::u16string line;
    for (int i = 1; i < argc; ++i) {
        std::u16string argument = device::WideFromUtf8(argv[i]);
        if (!line.empty()) line.push_back(u' ');
        bool quote = argument.empty() || argument.find_first_of(u" \t") != std::u16string::npos;
        if (quote) line.push_back(u'"');
        line += argument;
        if (quote) line.push_back(u'"');
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // A windowed program's few threads (its workers, the presenters' connections) allocate
    // little and seldom: they share the one heap rather than each mapping an arena of its own
    // at its first allocation.
    mallopt(M_ARENA_MAX, 1);
    ArmEndSignals();
    // The presenters this session can show: windows on a reachable X display, the tray icon
    // there or with a status notifier host on the session bus; otherwise headless. They come
    // once the message loop runs, over what the start-up made, so that a display or a bus
    // that does not answer holds up neither the program's threads nor its end.
    device::user::StartPresenters();
    static std::u16string commandLine = CommandLine(argc, argv);
    int result = WinMain(GetModuleHandleW(nullptr), 0, commandLine.data(), SW_SHOWDEFAULT);
    std::fflush(nullptr);
    // Threads the program started are never joined (its watcher runs until the process ends);
    // ending without the static destructors keeps them from meeting torn-down state.
    _exit(result);
}
