// A stand-in for systemd-logind on a test's own bus: owns org.freedesktop.login1 on the bus
// that DBUS_SYSTEM_BUS_ADDRESS names and answers Manager.Reboot without rebooting anything.
//
//   login1_stand_in READY_FILE RECORD_FILE [ERROR_NAME]
//
// Each Reboot call appends "Reboot interactive=true|false" to RECORD_FILE and is answered
// with success, or with the D-Bus error ERROR_NAME when one is given. READY_FILE is made
// once the name is owned. Ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* readyFile;
const char* recordFile;
const char* errorName;

constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='Reboot'><arg type='b' name='interactive' direction='in'/></method>"
    "</interface></node>";

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    gboolean interactive = FALSE;
    g_variant_get(parameters, "(b)", &interactive);
    if (FILE* record = std::fopen(recordFile, "a")) {
        std::fprintf(record, "%s interactive=%s\n", method, interactive ? "true" : "false");
        std::fclose(record);
    }
    if (errorName != nullptr) {
        g_dbus_method_invocation_return_dbus_error(invocation, errorName,
                                                   "refused by the stand-in");
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

void OnBus(GDBusConnection* bus, const gchar*, gpointer) {
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
    if (FILE* ready = std::fopen(readyFile, "w")) std::fclose(ready);
}

void OnNameLost(GDBusConnection*, const gchar*, gpointer loop) {
    std::fprintf(stderr, "login1_stand_in: cannot own org.freedesktop.login1\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

gboolean OnTerm(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return 2;
    readyFile = argv[1];
    recordFile = argv[2];
    errorName = argc == 4 ? argv[3] : nullptr;
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address == nullptr || std::strstr(address, "unix:path=/") != address) {
        std::fprintf(stderr,
                     "login1_stand_in: only on a test's own bus (DBUS_SYSTEM_BUS_ADDRESS)\n");
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnTerm, loop);
    guint owner =
        g_bus_own_name(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
                       OnBus, OnName, OnNameLost, loop, nullptr);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    return 0;
}
