// The service tool on a private session bus with a status notifier watcher: start-up until
// its item is registered, resident memory and mapped libraries once it runs; its resident
// memory after a host's EventGroup far beyond any menu (the item refuses it).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <unistd.h>

#include <string>

#include "tool_start_up.h"

namespace {

using tool_bench::Spawn;
using tool_bench::Stop;
namespace fs = std::filesystem;

// Reads one line a child writes on the pipe's end; empty when it writes none.
std::string ReadLine(int fd) {
    std::string line;
    char ch = 0;
    while (read(fd, &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    return line;
}

// dbus-daemon with the watcher of the tests on it; both ended by pid.
struct SessionBus {
    pid_t daemon = -1;
    pid_t watcher = -1;
    std::string address;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        daemon = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                        "--print-address=" + std::to_string(fds[1])},
                       {});
        close(fds[1]);
        address = daemon > 0 ? ReadLine(fds[0]) : "";
        close(fds[0]);
        if (address.empty()) return false;
        // The watcher says "watching" on its standard output once it owns its name.
        std::string log =
            (fs::temp_directory_path() / ("orvlm-sni-watcher-" + std::to_string(getpid())))
                .string();
        watcher = Spawn({"sh", "-c", "exec \"$0\" >\"$1\"", ORV_TEST_WATCHER, log},
                        {"DBUS_SESSION_BUS_ADDRESS=" + address});
        auto deadline = tool_bench::Clock::now() + std::chrono::seconds(30);
        bool watching = false;
        while (watcher > 0 && !watching && tool_bench::Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            watching = tool_bench::TraceHas(log, "watching");
        }
        fs::remove(log);
        return watching;
    }
    ~SessionBus() {
        Stop(watcher);
        Stop(daemon);
    }
};

void StartUpToRegisteredItem(benchmark::State& state) {
    SessionBus bus;
    if (!bus.Start()) {
        state.SkipWithError("dbus-daemon is needed");
        return;
    }
    tool_bench::ToolSandbox sandbox("orvlm-sni-bench");
    std::vector<std::string> env = sandbox.Environment();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
    tool_bench::MeasureStartUp(state, sandbox, env, "registered with the status notifier watcher");
}
BENCHMARK(StartUpToRegisteredItem)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// An EventGroup of this many events, about 20 bytes each, on the tool's menu object, from a
// connection of the benchmark's own; the tool's resident memory before it, at its peak and a
// second after the answer. GLib before 2.76 keeps what its slice allocator took for the call's
// values whatever the tool does; the second argument 1 has it use malloc (G_SLICE), as later
// versions always do.
void ResidentAfterLargeEventGroup(benchmark::State& state) {
    SessionBus bus;
    if (!bus.Start()) {
        state.SkipWithError("dbus-daemon is needed");
        return;
    }
    tool_bench::ToolSandbox sandbox("orvlm-sni-bench");
    std::vector<std::string> env = sandbox.Environment();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
    if (state.range(1) == 1) env.push_back("G_SLICE=always-malloc");
    pid_t pid = Spawn({ORV_SERVICE_TOOL}, env);
    while (pid > 0 && !tool_bench::TraceHas(sandbox.trace, "registered with the status notifier"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection = g_dbus_connection_new_for_address_sync(
        bus.address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_autoptr(GVariant) items =
        connection == nullptr
            ? nullptr
            : g_dbus_connection_call_sync(
                  connection, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                  "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", "org.kde.StatusNotifierWatcher",
                                "RegisteredStatusNotifierItems"),
                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (pid <= 0 || items == nullptr) {
        Stop(pid);
        state.SkipWithError("the tool's item is not on the bus");
        return;
    }
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(items, "(v)", &names);
    const char* item = nullptr;
    g_variant_get_child(names, 0, "&s", &item);
    auto count = static_cast<int>(state.range(0));
    long before = tool_bench::StatusKilobytes(pid, "VmRSS");
    long after = 0;
    for (auto _ : state) {
        GVariantBuilder events;
        g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
        for (int i = 0; i < count; ++i) {
            g_variant_builder_add(&events, "(isvu)", 1, "hovered", g_variant_new_int32(0), 0u);
        }
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_sync(connection, item, "/MenuBar", "com.canonical.dbusmenu",
                                        "EventGroup", g_variant_new("(a(isvu))", &events), nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        after = tool_bench::StatusKilobytes(pid, "VmRSS");
    }
    state.counters["rss_before_kB"] = static_cast<double>(before);
    state.counters["rss_after_kB"] = static_cast<double>(after);
    state.counters["peak_rss_kB"] = static_cast<double>(tool_bench::StatusKilobytes(pid, "VmHWM"));
    Stop(pid);
}
BENCHMARK(ResidentAfterLargeEventGroup)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
