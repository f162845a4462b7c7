// The status notifier presenter: the notification area's icons as StatusNotifierItems while a
// org.kde.StatusNotifierWatcher owns its name on the session bus, and with the window
// presenter (the XEmbed tray) while none does. It follows the watcher as it appears, goes
// away or is replaced, moving the icons each time.
#include <string>

#include "glib_loop.h"
#include "status_items.h"
#include "support/trace.h"
#include "user/presenter.h"
#include "user/presenter_services.h"

namespace device::sni {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

GDBusConnection* bus = nullptr;
std::string watcherOwner;  // the unique name of the watcher the items are registered with
bool active = false;       // the icons are shown as items (the tray presenter is installed)

bool OnAdded(const device::user::TrayIconState& icon) { return AddItem(bus, icon); }
bool OnModified(const device::user::TrayIconState& icon) { return ModifyItem(icon); }
void OnDeleted(HWND window, UINT id) { DeleteItem(window, id); }
UINT OnTrackMenu(const device::user::MenuTracking& tracking) { return TakeTrackedMenu(tracking); }

device::user::Presenter MakePresenter() {
    device::user::Presenter p = *device::user::Core().NullPresenter;
    p.name = "sni";
    p.TrayIconAdded = OnAdded;
    p.TrayIconModified = OnModified;
    p.TrayIconDeleted = OnDeleted;
    p.TrackMenu = OnTrackMenu;
    return p;
}

const device::user::Presenter& ThePresenter() {
    static const device::user::Presenter presenter = MakePresenter();
    return presenter;
}

// The icons leave the window presenter's tray and become items.
void TakeIcons() {
    const device::user::Presenter& window = device::user::Core().CurrentPresenter();
    auto icons = device::user::Core().QueryTrayIcons();
    for (const auto& icon : icons) window.TrayIconDeleted(icon.window, icon.id);
    device::user::Core().InstallTrayPresenter(&ThePresenter());
    active = true;
    for (const auto& icon : icons) AddItem(bus, icon);
}

// The items go; the icons go back to the window presenter's tray.
void ReturnIcons() {
    DeleteAllItems();
    device::user::Core().InstallTrayPresenter(nullptr);
    active = false;
    const device::user::Presenter& window = device::user::Core().CurrentPresenter();
    for (const auto& icon : device::user::Core().QueryTrayIcons()) window.TrayIconAdded(icon);
}

void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer) {
    if (active && watcherOwner == owner) return;
    device::Trace("sni",
                  "status notifier watcher %s on the bus; the tray icons are shown as "
                  "status notifier items",
                  owner);
    watcherOwner = owner;
    if (active) {
        RegisterItems();  // a new watcher in place of the old one
    } else {
        TakeIcons();
    }
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer) {
    if (!active) return;
    device::Trace("sni",
                  "the status notifier watcher went away; the tray icons go back to "
                  "the system tray");
    watcherOwner.clear();
    ReturnIcons();
}

std::string OwnerNow() {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return {};  // no watcher owns the name
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    return owner;
}

// The connection under way, for a cancel at the bound; made as the module is loaded, before
// the connecting thread starts.
GCancellable* const connecting = g_cancellable_new();

}  // namespace

// On the connecting thread: the bus, its Hello, and the watcher of this moment.
bool ConnectSniPresenter() {
    std::string address = device::user::Core().SessionBusAddress();
    if (address.empty()) return false;
    g_autoptr(GError) error = nullptr;
    // The connection reports its closing to the context of its making: the loop's.
    GMainContext* context = MakeMainContext();
    g_main_context_push_thread_default(context);
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, connecting, &error);
    g_main_context_pop_thread_default(context);
    if (bus == nullptr) {
        device::Trace("sni", "no session bus at %s: %s", address.c_str(), error->message);
        return false;
    }
    // The bus going away ends nothing but the items: the icons stay in the system tray.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    watcherOwner = OwnerNow();
    return true;
}

void CancelSniPresenter() { g_cancellable_cancel(connecting); }

void DisconnectSniPresenter() {
    if (bus == nullptr) return;
    g_object_unref(bus);
    bus = nullptr;
}

bool InstallSniPresenter() {
    if (bus == nullptr) return false;
    if (!AttachMainContext()) {
        DisconnectSniPresenter();
        return false;
    }
    // The icons the program added already go where the watcher of this moment shows them.
    if (!watcherOwner.empty()) {
        device::Trace("sni",
                      "status notifier watcher %s on the bus; the tray icons are shown "
                      "as status notifier items",
                      watcherOwner.c_str());
        TakeIcons();
    } else {
        device::Trace("sni",
                      "no status notifier watcher on the bus; the tray icons go to the "
                      "system tray until one appears");
    }
    g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   OnWatcherAppeared, OnWatcherVanished, nullptr, nullptr);
    RunMainContext();
    return true;
}

}  // namespace device::sni

// The module's table, the one entry a program that loads the presenter finds
// (user/presenter_modules.h).
namespace {

device::user::PresenterModuleTable table = {
    .head = {device::kLayerModuleAbi, sizeof(device::user::PresenterModuleTable),
             device::user::PresenterModuleTable::kKind},
    .layer = nullptr,
    .Connect = device::sni::ConnectSniPresenter,
    .Install = device::sni::InstallSniPresenter,
    .Cancel = device::sni::CancelSniPresenter,
    .Disconnect = device::sni::DisconnectSniPresenter,
};

}  // namespace

const device::user::PresenterServices& device::user::Core() { return *table.layer; }

extern "C" __attribute__((visibility("default"))) device::LayerModuleHead*
DeviceLayerModule() noexcept {
    return &table.head;
}
