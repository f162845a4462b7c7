#include "presenter_modules.h"

#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/layer_module.h"
#include "kernel/unique_fd.h"
#include "support/trace.h"
#include "user/presenter_services.h"

namespace device::user {
namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

const PresenterModule kX11{"libdevice_x11_presenter.so", "X11", "the X display"};
const PresenterModule kSni{"libdevice_sni_presenter.so", "Sni", "the session bus"};

// A desktop session without an X display hears it once.
void NoDisplayNotice() {
    static bool told = false;
    if (told || !Set("WAYLAND_DISPLAY")) return;
    told = true;
    const char* program = program_invocation_short_name;
    device::Trace("user",
                  "no X display (DISPLAY is not set or does not open): the windows "
                  "cannot be shown; the notification icon and the watching go on");
    std::fprintf(stderr,
                 "%s: no X display (DISPLAY is not set or does not open), so its windows "
                 "cannot be shown; it keeps watching.\n",
                 program != nullptr ? program : "device");
}

enum Stage : int { kConnecting, kConnected, kFailed, kGivenUp };

// One module between its load and its outcome. The connecting thread holds it until it ends,
// which after a given-up connection may be never: a record is therefore never freed.
struct Pending {
    PresenterModule module{};
    LayerModule<PresenterModuleTable> loaded;  // its handle is null once done with
    std::thread thread;
    UniqueFd done;   // an eventfd the connecting thread signals
    UniqueFd timer;  // the bound
    std::atomic<int> stage{kConnecting};
    bool settled = false;  // window thread only: the outcome was taken
};
std::vector<std::unique_ptr<Pending>> pendings;

void Connecting(Pending* p) {
    bool connected = p->loaded.table->Connect();
    int expected = kConnecting;
    if (p->stage.compare_exchange_strong(expected, connected ? kConnected : kFailed)) {
        std::uint64_t one = 1;
        (void)!write(p->done.get(), &one, sizeof one);
        return;
    }
    // Given up meanwhile: nobody will use what came too late.
    if (connected) p->loaded.table->Disconnect();
    device::Trace("user", "%s presenter: the connection to %s ended after it was given up (%s)",
                  p->module.name, p->module.peer, connected ? "released" : "failed");
}

void StopWatching(Pending& p) {
    p.settled = true;
    RemoveInputSource(p.done.get());
    RemoveInputSource(p.timer.get());
    p.timer.reset();
}

// Once every connection has its outcome, the presenters take over, the tray presenter (the
// status notifier one, started last) first: an icon it takes never shows in the X tray first.
void InstallWhenAllSettled() {
    for (const auto& p : pendings) {
        if (!p->settled) return;
    }
    for (auto it = pendings.rbegin(); it != pendings.rend(); ++it) {
        Pending& p = **it;
        if (p.loaded.handle == nullptr) continue;  // already done with
        int stage = p.stage.load();
        if (stage == kGivenUp) {
            // The thread may stay in its connection for good; the module stays mapped under it.
            p.loaded.handle = nullptr;
        } else if (stage == kConnected && p.loaded.table->Install()) {
            p.loaded.handle = nullptr;
            continue;
        } else {
            // A module that installed nothing leaves nothing behind: it is unmapped again,
            // with the libraries it brought.
            CloseLayerModule(p.loaded);
            p.loaded.handle = nullptr;
        }
        if (std::string(p.module.name) == kX11.name) NoDisplayNotice();
    }
}

void OnConnectionDone(void* context) {
    Pending& p = *static_cast<Pending*>(context);
    if (p.settled) return;
    StopWatching(p);
    p.thread.join();
    p.done.reset();
    InstallWhenAllSettled();
}

void OnBoundPassed(void* context) {
    Pending& p = *static_cast<Pending*>(context);
    if (p.settled) return;
    int expected = kConnecting;
    if (!p.stage.compare_exchange_strong(expected, kGivenUp)) return;  // its outcome is due
    StopWatching(p);
    device::Trace("user",
                  "%s presenter: %s did not answer within %d ms; given up, the run goes on "
                  "without it (no tray icon there)",
                  p.module.name, p.module.peer, kPresenterConnectBoundMs);
    if (p.loaded.table->Cancel != nullptr) p.loaded.table->Cancel();
    p.thread.detach();
    InstallWhenAllSettled();
}

UniqueFd BoundTimer() {
    UniqueFd timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!timer.valid()) return timer;
    itimerspec when{};
    when.it_value.tv_sec = kPresenterConnectBoundMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(kPresenterConnectBoundMs % 1000) * 1000000L;
    if (timerfd_settime(timer.get(), 0, &when, nullptr) != 0) timer.reset();
    return timer;
}

void OnStart(void* context) {
    auto* start = static_cast<UniqueFd*>(context);
    if (!start->valid()) return;
    RemoveInputSource(start->get());
    start->reset();
    if (!Set("DISPLAY") || !StartPresenterModule(kX11)) NoDisplayNotice();
    if (!SessionBusAddress().empty()) StartPresenterModule(kSni);
}

}  // namespace

std::string SessionBusAddress() {
    if (Set("DBUS_SESSION_BUS_ADDRESS")) return std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!Set("XDG_RUNTIME_DIR")) return {};
    std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    return "unix:path=" + socket;
}

bool StartPresenterModule(const PresenterModule& module) {
    std::string why;
    auto loaded =
        InstallLayerModule<PresenterModuleTable>(module.file, &CorePresenterServices(), why);
    if (!loaded) {
        device::Trace("user", "presenter module %s not loaded: %s", module.file, why.c_str());
        return false;
    }
    auto p = std::make_unique<Pending>();
    p->module = module;
    p->loaded = loaded.value();
    const PresenterModuleTable& table = *p->loaded.table;
    if (table.Connect == nullptr || table.Install == nullptr || table.Disconnect == nullptr) {
        device::Trace("user", "presenter module %s lacks its entries", module.file);
        CloseLayerModule(p->loaded);
        return false;
    }
    p->done.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    p->timer = BoundTimer();
    if (!p->done.valid() || !p->timer.valid()) {
        device::Trace("user", "presenter module %s not started: no descriptor (errno %d)",
                      module.file, errno);
        CloseLayerModule(p->loaded);
        return false;
    }
    try {
        p->thread = std::thread(Connecting, p.get());
    } catch (const std::system_error& error) {
        device::Trace("user", "presenter module %s not started: no thread (%s)", module.file,
                      error.what());
        CloseLayerModule(p->loaded);
        return false;
    }
    AddInputSource(p->done.get(), OnConnectionDone, p.get());
    AddInputSource(p->timer.get(), OnBoundPassed, p.get());
    pendings.push_back(std::move(p));
    return true;
}

void StartPresenters() {
    // GLib before 2.76 keeps the memory of its slice allocator for good, so one large message
    // from a bus peer (refused, but parsed first) would stay resident for the tool's life.
    // Plain malloc lets the status notifier item give it back. Set here, on the main thread
    // before any other thread runs and before a module loads GLib; a value the user set wins.
    setenv("G_SLICE", "always-malloc", 0);
    static UniqueFd start;
    start.reset(eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!start.valid()) {
        device::Trace("user", "presenters not started: no descriptor (errno %d)", errno);
        return;
    }
    AddInputSource(start.get(), OnStart, &start);
}

}  // namespace device::user
