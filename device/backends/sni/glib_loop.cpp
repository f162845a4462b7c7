#include "glib_loop.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kernel/unique_fd.h"
#include "support/trace.h"
#include "user/presenter.h"
#include "user/presenter_services.h"

namespace device::sni {
namespace {

GMainContext* context = nullptr;
bool attached = false;  // the context is the window-owning thread's and the loop's
device::UniqueFd timerFd;
std::vector<int> polledFds;  // the context's descriptors as the message loop polls them
bool running = false;

void OnReady(void*);

// The message loop polls exactly the descriptors the context asked for last.
void Watch(const std::vector<GPollFD>& fds) {
    std::vector<int> wanted;
    for (const GPollFD& fd : fds) wanted.push_back(fd.fd);
    for (int fd : polledFds) {
        if (std::find(wanted.begin(), wanted.end(), fd) == wanted.end()) {
            device::user::Core().RemoveInputSource(fd);
        }
    }
    for (int fd : wanted) {
        if (std::find(polledFds.begin(), polledFds.end(), fd) == polledFds.end()) {
            device::user::Core().AddInputSource(fd, OnReady, nullptr);
        }
    }
    polledFds = std::move(wanted);
}

void ArmTimer(gint timeoutMs) {
    itimerspec when{};
    if (timeoutMs >= 0) {
        // Zero would disarm the timer: a source that is due now fires after a nanosecond.
        when.it_value.tv_sec = timeoutMs / 1000;
        when.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L + 1;
    }
    timerfd_settime(timerFd.get(), 0, &when, nullptr);
}

// One GLib iteration as an external loop runs it: prepare, query, poll without waiting
// (the message loop has waited already), check, dispatch; repeated while sources were ready.
void Iterate() {
    if (running) return;  // a source's dispatch that reaches the message loop again
    running = true;
    std::vector<GPollFD> fds(8);
    gint count = 0;  // how many of fds the context filled in last
    gint timeoutMs = -1;
    for (int round = 0; round < 64; ++round) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        while ((count = g_main_context_query(context, priority, &timeoutMs, fds.data(),
                                             static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size())) {
            fds.resize(static_cast<std::size_t>(count));
        }
        if (count > 0) g_poll(fds.data(), static_cast<guint>(count), 0);
        if (!g_main_context_check(context, priority, fds.data(), count)) break;
        g_main_context_dispatch(context);
    }
    // Only the entries the context filled in: the rest (descriptor 0) are nobody's.
    fds.resize(static_cast<std::size_t>(count));
    Watch(fds);
    ArmTimer(timeoutMs);
    running = false;
}

void OnReady(void*) { Iterate(); }

void OnTimer(void*) {
    std::uint64_t expirations = 0;
    ssize_t got = read(timerFd.get(), &expirations, sizeof expirations);
    (void)got;  // nothing to read: the timer was re-armed meanwhile
    Iterate();
}

}  // namespace

GMainContext* MakeMainContext() {
    if (context == nullptr) context = g_main_context_new();
    return context;
}

bool AttachMainContext() {
    if (attached) return true;
    timerFd.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timerFd.valid()) {
        device::Trace("sni", "no timer for the D-Bus main context (errno %d)", errno);
        return false;
    }
    MakeMainContext();
    attached = true;
    g_main_context_acquire(context);
    g_main_context_push_thread_default(context);
    device::user::Core().AddInputSource(timerFd.get(), OnTimer, nullptr);
    Iterate();
    return true;
}

GMainContext* MainContext() { return context; }

void DetachMainContext() {
    if (!attached) return;
    attached = false;
    for (int fd : polledFds) device::user::Core().RemoveInputSource(fd);
    polledFds.clear();
    device::user::Core().RemoveInputSource(timerFd.get());
    timerFd.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_release(context);
    g_main_context_unref(context);
    context = nullptr;
}

void RunMainContext() {
    if (attached) Iterate();
}

}  // namespace device::sni
