// The logind backend's one D-Bus call, in a module of its own: only a reset through logind
// loads it, and GIO with it. See logind_module.h for the contract.
//
// The whole request (the system bus's connection, its authentication and Hello, the Reboot
// call) runs on a thread of its own under one bound: a bus that accepts and never answers
// costs the caller the bound and no more. A request that outlives its bound is cancelled and
// left to end by itself; what it holds is its own.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "power/logind_module.h"
#include "win_error.h"

namespace {

using Clock = std::chrono::steady_clock;

DWORD ErrorOf(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return ERROR_TIMEOUT;
    if (!g_dbus_error_is_remote_error(error)) return ERROR_NOT_READY;  // no bus to talk to
    g_autofree gchar* name = g_dbus_error_get_remote_error(error);
    std::string_view remote(name != nullptr ? name : "");
    DWORD code = ERROR_GEN_FAILURE;
    if (remote == "org.freedesktop.DBus.Error.AccessDenied" ||
        remote == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") {
        code = ERROR_ACCESS_DENIED;
    } else if (remote == "org.freedesktop.DBus.Error.ServiceUnknown" ||
               remote == "org.freedesktop.DBus.Error.NameHasNoOwner") {
        code = ERROR_NOT_READY;
    } else if (remote == "org.freedesktop.DBus.Error.NoReply" ||
               remote == "org.freedesktop.DBus.Error.Timeout") {
        code = ERROR_TIMEOUT;
    }
    return code;
}

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// One request, shared by the caller and the requesting thread.
struct Request {
    Clock::time_point deadline;
    const std::unique_ptr<GCancellable, ObjectUnref> cancellable{g_cancellable_new()};
    std::atomic<const char*> step{"connecting to the system bus"};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    DWORD code = ERROR_GEN_FAILURE;
    std::string detail;

    void Finish(DWORD result, std::string text) {
        std::lock_guard lock(mutex);
        code = result;
        detail = std::move(text);
        done = true;
        finished.notify_all();
    }
    void Fail(const GError* error) { Finish(ErrorOf(error), error->message); }
};

int RemainingMs(const Request& request) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - Clock::now());
    return left.count() > 1 ? static_cast<int>(left.count()) : 1;
}

// A private connection, not GIO's shared one: a request given up takes its connection with it
// instead of leaving the shared one half made for the next.
void Run(const std::shared_ptr<Request>& request) {
    GCancellable* cancellable = request->cancellable.get();
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* address =
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, &error);
    if (address == nullptr) return request->Fail(error);
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (bus == nullptr) return request->Fail(error);
    request->step = "waiting for logind's answer";
    // Not interactive: a tool without a person in front of it cannot answer a password
    // prompt; logind then refuses instead of waiting.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Reboot", g_variant_new("(b)", FALSE), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        RemainingMs(*request), cancellable, &error);
    g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
    if (reply == nullptr) return request->Fail(error);
    request->Finish(ERROR_SUCCESS, "reboot requested");
}

DWORD Reboot(char* detail, std::size_t detailSize) {
    auto request = std::make_shared<Request>();
    request->deadline = Clock::now() + std::chrono::milliseconds(device::kLogindBoundMs);
    try {
        std::thread([request] { Run(request); }).detach();
    } catch (const std::system_error& failure) {
        std::snprintf(detail, detailSize, "no thread for the request: %s", failure.what());
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::unique_lock lock(request->mutex);
    if (!request->finished.wait_until(lock, request->deadline, [&] { return request->done; })) {
        g_cancellable_cancel(request->cancellable.get());
        std::snprintf(detail, detailSize, "no answer within %d ms (%s); given up",
                      device::kLogindBoundMs, request->step.load());
        return ERROR_TIMEOUT;
    }
    std::snprintf(detail, detailSize, "%s", request->detail.c_str());
    return request->code;
}

device::LogindModuleTable table = {
    .head = {device::kLayerModuleAbi, sizeof(device::LogindModuleTable),
             device::LogindModuleTable::kKind},
    .layer = nullptr,
    .reboot = Reboot,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) device::LayerModuleHead*
DeviceLayerModule() noexcept {
    return &table.head;
}
