// A status notifier watcher of the tests' own: it owns org.kde.StatusNotifierWatcher on the
// session bus, takes item registrations and writes one line for each to standard output
// ("registered SENDER SERVICE"), and "watching" once it owns the name. It lets a later
// watcher take the name over, and with --replace takes it over from a running one. SIGTERM
// ends it, and so does losing the name.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Filled by OnCall and read by OnProperty. Both run on the main loop's thread, so no lock is
// needed.
std::vector<std::string> registered;
GMainLoop* loop = nullptr;

void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
            const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
            gpointer) {
    const char* service = nullptr;
    // The & borrows the string from the parameters: it must not be freed and is valid only as long
    // as they are.
    g_variant_get(parameters, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        // A leading slash means an object path without a bus name, so the caller's is put in
        // front: ":1.5" and "/Item" give ":1.5/Item". Other values are kept as sent.
        std::string item = service[0] == '/' ? std::string(sender) + service : service;
        registered.push_back(item);
        std::printf("registered %s %s\n", sender, service);
        // Output to a pipe or file is buffered, so without the flush a waiting test would not see
        // the line while the watcher runs.
        std::fflush(stdout);
        g_dbus_connection_emit_signal(
            bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()), nullptr);
    }
    // A host's registration gets this empty reply too, though nothing is recorded for it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                     GError**, gpointer) {
    // Always true, so an item finds a host even when none has registered.
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    // The explicit type lets an empty list still be built as a valid "as" value.
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : registered) g_variant_builder_add(&items, "s", item.c_str());
    return g_variant_builder_end(&items);
}

const GDBusInterfaceVTable kVtable{OnCall, OnProperty, nullptr, {}};

// Runs once the bus is connected but before the name is requested, so the object is already there
// when a client first sees the name. The data is the parsed kXml that main passes along.
void OnBus(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* info = static_cast<GDBusNodeInfo*>(data);
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &kVtable,
                                      nullptr, nullptr, nullptr);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
    std::printf("watching\n");
    std::fflush(stdout);
}

// Also called when the bus can't be reached or another watcher keeps the name, so a start without
// --replace beside a running watcher ends here.
void OnLost(GDBusConnection*, const gchar* name, gpointer) {
    std::fprintf(stderr, "test watcher: %s not owned\n", name);
    g_main_loop_quit(loop);
}

// GLib calls this from the main loop, not in signal context, so quitting the loop is allowed.
gboolean OnTerm(gpointer) {
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    bool replace = argc > 1 && g_strcmp0(argv[1], "--replace") == 0;
    auto flags = static_cast<GBusNameOwnerFlags>(
        G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT |
        (replace ? G_BUS_NAME_OWNER_FLAGS_REPLACE : G_BUS_NAME_OWNER_FLAGS_NONE));
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Must exist before the name is requested, since OnLost and OnTerm quit it.
    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, OnTerm, nullptr);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", flags, OnBus, OnName,
                   OnLost, info, nullptr);
    g_main_loop_run(loop);
    return 0;
}
