// The logind backend's one D-Bus call, in a module of its own: only a reset through logind
// loads it, and GIO with it. See logind_module.h for the contract.
#include <gio/gio.h>

#include <cstdio>
#include <string_view>

#include "../logind_module.h"
#include "win_error.h"

namespace {

constexpr int kCallTimeoutMs = 25000;  // logind answers at once; polkit may take a moment

DWORD ErrorOf(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return ERROR_TIMEOUT;
    if (!g_dbus_error_is_remote_error(error)) return ERROR_NOT_READY;  // no bus to talk to
    gchar* name = g_dbus_error_get_remote_error(error);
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
    g_free(name);
    return code;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD DevicePowerLogindReboot(
    char* detail, std::size_t detailSize) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    GVariant* reply = nullptr;
    if (bus != nullptr) {
        // Not interactive: a tool without a person in front of it cannot answer a password
        // prompt; logind then refuses instead of waiting.
        reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", "Reboot", g_variant_new("(b)", FALSE), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
        g_object_unref(bus);
    }
    if (reply != nullptr) {
        g_variant_unref(reply);
        std::snprintf(detail, detailSize, "reboot requested");
        return ERROR_SUCCESS;
    }
    DWORD code = ErrorOf(error);
    std::snprintf(detail, detailSize, "%s", error->message);
    g_error_free(error);
    return code;
}
