/*
 * Shows tray icons on the session bus, each as an item object and a menu object, and turns what a
 * host does with them into mouse messages for the program. Bus calls enter through one vtable, are
 * matched against the list of live items and then go to the item or the menu code by interface
 * name. AddItem exports an icon's objects, lists it and registers it with the watcher; removal
 * withdraws the objects before the item is freed. The list, the connection, the serial counter and
 * the menus remembered across a watcher's absence are shared by these functions without a lock.
 */
#include "status_items.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "glib_loop.h"
#include "icon_pixmaps.h"
#include "item.h"
#include "item_menu.h"
#include "kernel/unique_fd.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "user/presenter_services.h"
#include "win_shell.h"
#include "win_user.h"

namespace device::sni {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming arguments against these signatures before a handler runs, which lets
// OnItemCall unpack them unchecked. The property types must match what ItemProperty returns.
// ItemInterfaceInfo uses the first interface only.
constexpr const char* kItemIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The menus the program built for icons whose items went with their watcher: a host that
// knew them may pick from them as soon as the items are back.
struct KnownMenu {
    HWND window;
    UINT id;
    std::vector<device::user::MenuItem> menu;
    // Kept with the menu so that the restored item carries on with the revision its hosts last
    // knew.
    guint32 revision;
};
// Filled by DeleteAllItems and emptied entry by entry in AddItem, when an icon with the same
// window and id comes back. DeleteItem stores nothing here, since there the icon itself is gone.
std::vector<KnownMenu> knownMenus;

// Borrowed from the caller of AddItem, which sets it on each call; no reference is taken here.
GDBusConnection* connection = nullptr;
// Owns the items. They are held by pointer because GDBus keeps the raw address of each exported
// Item, which must not move when the vector grows.
std::vector<std::unique_ptr<Item>> items;
// Serial 1 is special: it gets the plain object paths and is registered under the connection's
// name. Numbers are not reused until DeleteAllItems starts again at 1.
int nextSerial = 1;

constexpr int kFlushBoundMs = 1000;

// A flush waits for the bus to take what was queued, which a stalled bus never does: the wait
// is bounded, and a flush that outlives it goes on alone on a thread of its own.
void FlushBounded(GDBusConnection* bus) {
    struct Flush {
        std::mutex mutex;
        std::condition_variable flushed;
        bool done = false;
    };
    // Shared by the waiter and the thread, because either may finish first: after a timeout this
    // function returns while the thread still has to set done.
    auto flush = std::make_shared<Flush>();
    // The thread's own reference keeps the connection alive if the caller drops its own while the
    // flush is still stalled.
    std::shared_ptr<GDBusConnection> held(G_DBUS_CONNECTION(g_object_ref(bus)), g_object_unref);
    try {
        std::thread([flush, held = std::move(held)]() mutable {
            g_dbus_connection_flush_sync(held.get(), nullptr, nullptr);
            // Released before done is set, so a caller that sees the flush finish knows this
            // thread no longer holds the connection.
            held.reset();
            std::lock_guard lock(flush->mutex);
            flush->done = true;
            flush->flushed.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        device::Trace("sni", "the bus is not flushed: no thread (%s)", error.what());
        return;
    }
    std::unique_lock lock(flush->mutex);
    // The predicate covers a flush that ends before the wait begins; its notification alone would
    // be missed.
    if (!flush->flushed.wait_for(lock, std::chrono::milliseconds(kFlushBoundMs),
                                 [&] { return flush->done; })) {
        device::Trace("sni",
                      "the session bus took nothing within %d ms; what was sent last may not "
                      "reach it",
                      kFlushBoundMs);
    }
}

// The window and the id together name an icon: two windows may each have an icon with id 1.
Item* Find(HWND window, UINT id) {
    for (auto& item : items) {
        if (item->state.window == window && item->state.id == id) return item.get();
    }
    return nullptr;
}

std::string ProgramName() {
    const char* name = program_invocation_short_name;
    return name != nullptr && *name != '\0' ? name : "device";
}

std::string Title(const Item& item) {
    return item.state.tip.empty() ? ProgramName() : device::Utf8FromWide(item.state.tip);
}

}  // namespace

// The null destination broadcasts the signal to whoever listens. The interface and path are passed
// in because each item has two objects to send from. A failure is traced and otherwise has no
// effect on the caller.
void Emit(const Item& item, const char* interface, const char* path, const char* signal,
          GVariant* arguments) {
    g_autoptr(GError) error = nullptr;
    if (!g_dbus_connection_emit_signal(item.bus, nullptr, path, interface, signal, arguments,
                                       &error)) {
        device::Trace("sni", "signal %s of icon %u not sent: %s", signal, item.state.id,
                      error->message);
    }
}

void SendMouse(const Item& item, std::initializer_list<UINT> messages) {
    for (UINT message : messages) {
        device::user::Core().InputTrayMouse(item.state.window, item.state.id, message);
    }
}

namespace {

// --- The item -------------------------------------------------------------------------

// A point of the screen as a host names it: X's coordinates are 16-bit, and the menus placed
// there and the cursor's position are reckoned in 32 bits without overflowing.
constexpr gint kLeastPosition = -32768;
constexpr gint kMostPosition = 32767;

// The element type is given explicitly, since an empty array has no element to infer it from.
GVariant* NoPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Returns a floating value, or null for an unknown name, which OnGetProperty turns into a D-Bus
// error. Values are built from the item's state at the moment of asking, so ModifyItem only has to
// replace the state and send a signal.
GVariant* ItemProperty(const Item& item, const char* name) {
    if (g_strcmp0(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (g_strcmp0(name, "Id") == 0) {
        // Built from the icon's own id, not the serial: icon 7 of a program called editor gives
        // "editor-7".
        return g_variant_new_string((ProgramName() + "-" + std::to_string(item.state.id)).c_str());
    }
    if (g_strcmp0(name, "Title") == 0) return g_variant_new_string(Title(item).c_str());
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("Active");
    if (g_strcmp0(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(name, "IconPixmap") == 0) return IconPixmaps(item.state);
    if (g_strcmp0(name, "OverlayIconPixmap") == 0 || g_strcmp0(name, "AttentionIconPixmap") == 0) {
        return NoPixmaps();
    }
    if (g_strcmp0(name, "IconName") == 0 || g_strcmp0(name, "OverlayIconName") == 0 ||
        g_strcmp0(name, "AttentionIconName") == 0 || g_strcmp0(name, "AttentionMovieName") == 0 ||
        g_strcmp0(name, "IconThemePath") == 0) {
        return g_variant_new_string("");
    }
    if (g_strcmp0(name, "ToolTip") == 0) {
        std::string tip = device::Utf8FromWide(item.state.tip);
        // The icon name and pixmaps stay empty; the tip goes into the title field and the longer
        // description is left blank.
        return g_variant_new("(s@a(iiay)ss)", "", NoPixmaps(), tip.c_str(), "");
    }
    if (g_strcmp0(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (g_strcmp0(name, "Menu") == 0) return g_variant_new_object_path(item.menuPath.c_str());
    return nullptr;
}

void OnItemCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters) {
    // Scroll has to be handled before the unpacking below: its arguments are an integer and a
    // string, not two integers. It is acknowledged and has no further effect.
    if (g_strcmp0(method, "Scroll") == 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Both limits are themselves allowed: 32767 passes, 32768 is refused. The refusal answers the
    // invocation, so the function must return without touching it again.
    if (x < kLeastPosition || x > kMostPosition || y < kLeastPosition || y > kMostPosition) {
        device::Trace("sni", "icon %u: %s at %d,%d refused: no screen has that point",
                      item.state.id, method, x, y);
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "%s at %d,%d refused: no screen has that point",
                                              method, x, y);
        return;
    }
    // Answered before the program gets any input, so the host does not wait for whatever the click
    // sets off.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    device::Trace("sni", "icon %u: %s at %d,%d", item.state.id, method, x, y);
    // The cursor moves first, so that the button messages that follow belong to the point the host
    // named.
    device::user::Core().InputCursorMoved(POINT{x, y});
    if (g_strcmp0(method, "Activate") == 0) {
        // The primary activation is the double-click that opens the program's window.
        SendMouse(item, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    } else {
        // A host that shows no menu of its own asks for the program's: the right button, and
        // the window presenter shows the menu the program tracks.
        SendMouse(item, {WM_RBUTTONDOWN, WM_RBUTTONUP});
    }
}

// Compares the pointer with the listed items before anyone reads through it. One whose item was
// erased, or is exported but not yet listed, gives null instead of being dereferenced.
Item* ItemOf(gpointer data) {
    auto* wanted = static_cast<Item*>(data);
    for (auto& item : items) {
        if (item.get() == wanted) return wanted;
    }
    return nullptr;
}

// Both objects of an item carry the same user data, so the interface name decides which code
// answers. Each branch must see to it that the invocation is answered.
void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
    Item* item = ItemOf(data);
    if (item == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                              "the icon is gone");
    } else if (g_strcmp0(interface, kMenuInterface) == 0) {
        OnMenuCall(invocation, *item, method, parameters);
    } else {
        OnItemCall(invocation, *item, method, parameters);
    }
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                        const gchar* name, GError** error, gpointer data) {
    Item* item = ItemOf(data);
    GVariant* value = nullptr;
    if (item != nullptr) {
        value = g_strcmp0(interface, kMenuInterface) == 0 ? MenuProperty(name)
                                                          : ItemProperty(*item, name);
    }
    // GDBus needs the error set whenever null is returned. A vanished item and an unknown name
    // both end here with the same message.
    if (value == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
}

const GDBusInterfaceVTable kVtable{OnMethodCall, OnGetProperty, nullptr, {}};

GDBusInterfaceInfo* ItemInterfaceInfo() {
    // Parsed once and kept: every item object is registered with it.
    static GDBusNodeInfo* const node = [] {
        // Runs once even when it fails: later calls then get null without parsing or tracing
        // again, and Export gives 0 each time.
        g_autoptr(GError) error = nullptr;
        GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(kItemIntrospection, &error);
        if (parsed == nullptr)
            device::Trace("sni", "item interface not parsed: %s", error->message);
        return parsed;
    }();
    return node != nullptr ? node->interfaces[0] : nullptr;
}

GDBusInterfaceInfo* Interface(const char* name) {
    return g_strcmp0(name, kMenuInterface) == 0 ? MenuInterfaceInfo() : ItemInterfaceInfo();
}

// Returns the registration id, or 0 on failure. The address of item is handed to GDBus as user
// data, so the item must stay where it is until Unexport.
guint Export(Item& item, const std::string& path, const char* interface) {
    GDBusInterfaceInfo* info = Interface(interface);
    if (info == nullptr) return 0;
    g_autoptr(GError) error = nullptr;
    guint id = g_dbus_connection_register_object(connection, path.c_str(), info, &kVtable, &item,
                                                 nullptr, &error);
    if (id == 0) {
        device::Trace("sni", "icon %u: %s not exported at %s: %s", item.state.id, interface,
                      path.c_str(), error->message);
    }
    return id;
}

// Copes with an item of which only one object was exported, as AddItem may leave it. The ids are
// zeroed, so a second call unregisters nothing. The item must still be alive, because its waiting
// calls are answered last.
void Unexport(Item& item) {
    if (item.itemObject != 0) g_dbus_connection_unregister_object(connection, item.itemObject);
    if (item.menuObject != 0) g_dbus_connection_unregister_object(connection, item.menuObject);
    item.itemObject = item.menuObject = 0;
    // The host's waiting calls get the menu as known; the program's menu goes its own way.
    StopWaiting(item);
}

// The first item is the usual /StatusNotifierItem, named to the watcher by the connection's
// name; further ones are named by their own object paths.
std::string ServiceOf(const Item& item) {
    // For serial 3 this is "/StatusNotifierItem/3".
    return item.serial == 1 ? g_dbus_connection_get_unique_name(connection) : item.itemPath;
}

// Carries the serial instead of a pointer because the item may be deleted before the watcher
// replies; if no item has that serial, nothing is traced.
void OnRegistered(GObject* source, GAsyncResult* result, gpointer data) {
    auto serial = GPOINTER_TO_INT(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        device::Trace("sni", "item %d not registered with the status notifier watcher: %s", serial,
                      error->message);
        return;
    }
    for (auto& item : items) {
        if (item->serial == serial) {
            device::Trace("sni",
                          "icon %u of window 0x%x registered with the status notifier "
                          "watcher as %s",
                          item->state.id, item->state.window, item->itemPath.c_str());
        }
    }
}

// Does not wait for the watcher: the outcome arrives in OnRegistered. Used both for a new item
// and, through RegisterItems, for existing ones when the watcher is replaced.
void Register(const Item& item) {
    std::string service = ServiceOf(item);
    g_dbus_connection_call(connection, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", service.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnRegistered,
                           GINT_TO_POINTER(item.serial));
}

// Written when an item gives the program the right button, read by the message loop only
// once the program's queue is empty: the right button has been handled by then.
device::UniqueFd queueMark;

void OnQueueWorkedOff(void*) {
    std::uint64_t marks = 0;
    // Reading an eventfd returns the whole count and sets it to zero, so three marks written
    // before this runs are served by one pass. Left unread, the descriptor would stay readable.
    ssize_t got = read(queueMark.get(), &marks, sizeof marks);
    (void)got;  // nothing to read: another wait took the marks
    // The mark does not say which item wrote it, so all of them are told.
    for (auto& item : items) QueueWorkedOff(*item);
}

}  // namespace

void WatchProgramQueue() {
    if (!queueMark.valid()) {
        // Made on the first call and kept; if that fails, the next call tries again. Being
        // non-blocking, neither the read without a mark nor the write to a full counter can hang
        // the caller.
        queueMark.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!queueMark.valid()) {
            device::Trace("sni",
                          "no mark for the program's queue (errno %d); a host waits out "
                          "the bound for a menu the program does not build",
                          errno);
            return;
        }
        device::user::Core().AddInputSource(queueMark.get(), OnQueueWorkedOff, nullptr);
    }
    // An eventfd takes its increment as an eight-byte integer.
    std::uint64_t one = 1;
    ssize_t put = write(queueMark.get(), &one, sizeof one);
    (void)put;  // a counter that cannot grow is still readable
}

// False means that the icon is already listed or that an object could not be exported; in both
// cases the list is unchanged. A failed registration with the watcher does not count, since its
// answer comes later.
bool AddItem(GDBusConnection* bus, const device::user::TrayIconState& icon) {
    connection = bus;
    if (Find(icon.window, icon.id) != nullptr) return false;
    auto item = std::make_unique<Item>();
    item->bus = bus;
    item->state = icon;
    item->serial = nextSerial++;
    // The first item gets "/StatusNotifierItem" and "/MenuBar", the second "/StatusNotifierItem/2"
    // and "/MenuBar/2".
    std::string suffix = item->serial == 1 ? "" : "/" + std::to_string(item->serial);
    item->itemPath = "/StatusNotifierItem" + suffix;
    item->menuPath = "/MenuBar" + suffix;
    // Restored before the export, so the first call a host makes already finds the old menu and
    // revision. The entry is then dropped, as the item holds the menu from here on.
    for (const KnownMenu& known : knownMenus) {
        if (known.window == icon.window && known.id == icon.id) {
            item->menu = known.menu;
            item->menuBuilt = true;
            item->revision = known.revision;
        }
    }
    std::erase_if(knownMenus, [&](const KnownMenu& known) {
        return known.window == icon.window && known.id == icon.id;
    });
    item->itemObject = Export(*item, item->itemPath, kItemInterface);
    item->menuObject = Export(*item, item->menuPath, kMenuInterface);
    // An item needs both objects; if either is missing, the other is withdrawn before the item is
    // freed on return.
    if (item->itemObject == 0 || item->menuObject == 0) {
        Unexport(*item);
        return false;
    }
    // Listed before it is registered: the watcher's answer may be dispatched at once.
    items.push_back(std::move(item));
    // The local pointer is empty after the move, so the item is reached through the list.
    Register(*items.back());
    return true;
}

bool ModifyItem(const device::user::TrayIconState& icon) {
    Item* item = Find(icon.window, icon.id);
    if (item == nullptr) return false;
    // An image counts as new only when the caller flags it and its presence, number of sizes or
    // main pixels differ, which spares hosts a reload for an identical icon.
    bool newIcon = (icon.flags & NIF_ICON) && (icon.hasImage != item->state.hasImage ||
                                               icon.sizes.size() != item->state.sizes.size() ||
                                               icon.image.pixels != item->state.image.pixels);
    bool newTip = icon.tip != item->state.tip;
    // Replaced after the comparisons, which need the old state, and before the signals, which
    // carry no value: a host reads the property again and must find the new one.
    item->state = icon;
    if (newIcon) Emit(*item, kItemInterface, item->itemPath.c_str(), "NewIcon", nullptr);
    if (newTip) {
        Emit(*item, kItemInterface, item->itemPath.c_str(), "NewToolTip", nullptr);
        // Title is made from the tip as well, so one change of text calls for both signals.
        Emit(*item, kItemInterface, item->itemPath.c_str(), "NewTitle", nullptr);
    }
    return true;
}

void DeleteItem(HWND window, UINT id) {
    Item* item = Find(window, id);
    if (item == nullptr) return;
    // GDBus holds the item's raw address, so the objects must be withdrawn before the item is
    // erased.
    Unexport(*item);
    device::Trace("sni", "icon %u of window 0x%x removed from the bus", id, window);
    std::erase_if(items, [item](const auto& held) { return held.get() == item; });
    // A program that deletes its icon is often about to end: the answers already given (the
    // host's "Exit" among them) leave before it does, unless the bus stalls.
    FlushBounded(connection);
}

void DeleteAllItems() {
    for (auto& item : items) {
        Unexport(*item);
        // Only a menu the program has really built is worth keeping; without one, the item starts
        // afresh when its icon returns.
        if (item->menuBuilt) {
            knownMenus.push_back(
                KnownMenu{item->state.window, item->state.id, item->menu, item->revision});
        }
    }
    items.clear();
    // With the list empty the paths are free again, so the next item added is once more the first,
    // registered under the connection's name.
    nextSerial = 1;
}

// The objects stay exported under the same paths; only the new watcher has to hear of them.
void RegisterItems() {
    for (auto& item : items) Register(*item);
}

// Offers the menu to the items in order, and the first one waiting for it ends the search with its
// choice, which may be 0.
UINT TakeTrackedMenu(const device::user::MenuTracking& tracking) {
    UINT choice = 0;
    for (auto& item : items) {
        if (TakeMenu(*item, tracking, &choice)) return choice;
    }
    // Reached only when no item took the menu: every item is told of it, and the return value
    // leaves showing it to the window presenter.
    for (auto& item : items) MenuShown(*item, tracking);
    return device::user::kMenuPassOn;
}

}  // namespace device::sni
