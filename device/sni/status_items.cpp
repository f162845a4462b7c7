/*
 * Shows a program's tray icons on D-Bus as status notifier items, each with a menu object beside
 * it. Host calls enter at OnMethodCall and become mouse messages to the program. A call that needs
 * the menu is parked in its Item while the program is sent a right click; the menu it then tracks
 * arrives at TakeTrackedMenu, and MenuKnown answers the parked calls, as it does when the wait
 * runs out. A click in the host's menu takes the same way, ending the tracking with the chosen
 * command. The items, the connection and the remembered menus are shared without a lock.
 */
#include "status_items.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "glib_loop.h"
#include "icon_pixmaps.h"
#include "kernel/trace.h"
#include "kernel/wide_string.h"
#include "menu_layout.h"
#include "win_shell.h"
#include "win_user.h"

namespace device::sni {
namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// Serves as the watcher's bus name and as its interface name.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// How long a host's menu request waits for the program to build its menu; a program busy
// for longer gets the host the menu as it was built last.
constexpr guint kMenuWaitMs = 1000;

// GDBus checks incoming calls against these signatures before a handler runs, which is why the
// handlers unpack parameters without checking types. A changed signature needs the same change in
// the format strings of OnMenuCall or OnItemCall and in the answers.
constexpr const char* kIntrospection = R"xml(<node>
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
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// A host's menu call that waits for the program to build its menu.
struct WaitingCall {
    // Must be answered exactly once; the answering call takes over this reference.
    GDBusMethodInvocation* invocation;
    enum Kind { Layout, AboutToShow, AboutToShowGroup } kind;
    // Read for Layout calls; the other kinds carry placeholders here.
    int parent = 0;
    int depth = -1;
    std::vector<std::string> names;
};

// GDBus and the wait timer hold this object's address, so it lives behind a unique_ptr and must go
// through Unexport before it is destroyed.
struct Item {
    device::user::TrayIconState state;
    // Decides the object paths and matches a registration reply to its item.
    int serial = 0;
    std::string itemPath;
    std::string menuPath;
    // Registration ids from GDBus; 0 means not exported.
    guint itemObject = 0;
    guint menuObject = 0;

    std::vector<device::user::MenuItem> menu;  // the program's menu as it built it last
    // Tells a menu that was never built from one that was built empty.
    bool menuBuilt = false;
    // Goes up when TakeTrackedMenu finds a different menu; hosts compare it to see whether their
    // layout is old.
    guint32 revision = 1;
    bool asking = false;  // the right-button message is on its way to the program
    UINT choice = 0;      // the command to end the program's next tracking with (0: none)
    // The id of the pending timeout in MainContext, or 0 when none runs.
    guint waitSource = 0;
    // Calls parked until MenuKnown; several can wait on one request to the program.
    std::vector<WaitingCall> waiting;
};

// The menus the program built for icons whose items went with their watcher: a host that
// knew them may pick from them as soon as the items are back.
struct KnownMenu {
    HWND window;
    UINT id;
    std::vector<device::user::MenuItem> menu;
    guint32 revision;
};
std::vector<KnownMenu> knownMenus;

// Borrowed from AddItem's caller: no reference is taken here.
GDBusConnection* connection = nullptr;
GDBusNodeInfo* introspection = nullptr;
std::vector<std::unique_ptr<Item>> items;
int nextSerial = 1;

// An icon is known by window and id together, since two windows may use the same id.
Item* Find(HWND window, UINT id) {
    for (auto& item : items) {
        if (item->state.window == window && item->state.id == id) return item.get();
    }
    return nullptr;
}

// The iterator lends its text; copying it lets the result outlive the array.
std::vector<std::string> Strings(GVariant* array) {
    std::vector<std::string> strings;
    GVariantIter iter;
    const char* text;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
    return strings;
}

std::string ProgramName() {
    const char* name = program_invocation_short_name;
    return name != nullptr && *name != '\0' ? name : "device";
}

std::string Title(const Item& item) {
    return item.state.tip.empty() ? ProgramName() : device::Utf8FromWide(item.state.tip);
}

// Sends to every listener on the bus. Floating arguments are consumed by the call, and null stands
// for a signal without any.
void Emit(const Item& item, const char* interface, const char* path, const char* signal,
          GVariant* arguments) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, arguments,
                                       &error)) {
        device::Trace("sni", "signal %s of icon %u not sent: %s", signal, item.state.id,
                      error->message);
        g_error_free(error);
    }
}

// The mouse messages the program gets from the XEmbed icon for the same act.
void SendMouse(const Item& item, std::initializer_list<UINT> messages) {
    for (UINT message : messages) {
        device::user::InputTrayMouse(item.state.window, item.state.id, message);
    }
}

// --- The menu -------------------------------------------------------------------------

void Answer(Item& item, WaitingCall& call, bool changed) {
    switch (call.kind) {
        case WaitingCall::Layout: {
            GVariant* layout = MenuLayout(item.menu, call.parent, call.depth, call.names);
            // No layout means that the host named a parent the menu does not have.
            if (layout == nullptr) {
                g_dbus_method_invocation_return_error(call.invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_INVALID_ARGS,
                                                      "no menu item %d", call.parent);
                return;
            }
            g_dbus_method_invocation_return_value(call.invocation,
                                                  g_variant_new("(u@(ia{sv}av))", item.revision,
                                                                layout));
            return;
        }
        case WaitingCall::AboutToShow:
            g_dbus_method_invocation_return_value(call.invocation,
                                                  g_variant_new("(b)", changed ? TRUE : FALSE));
            return;
        case WaitingCall::AboutToShowGroup: {
            GVariantBuilder updates;
            g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
            // An update is reported for the root, id 0, because the program's menu is replaced as
            // a whole.
            if (changed) g_variant_builder_add(&updates, "i", 0);
            g_dbus_method_invocation_return_value(
                call.invocation, g_variant_new("(aiai)", &updates, nullptr));
            return;
        }
    }
}

// The program's menu is known (or the wait is over): the waiting calls get their answers.
void MenuKnown(Item& item, bool changed) {
    // Cleared before anything is answered, so the next request starts afresh and a click left over
    // cannot end a later menu.
    item.asking = false;
    item.choice = 0;
    if (item.waitSource != 0) {
        // The source is looked up in its own context because g_source_remove searches the default
        // one alone.
        GSource* source = g_main_context_find_source_by_id(MainContext(), item.waitSource);
        if (source != nullptr) g_source_destroy(source);
        item.waitSource = 0;
    }
    // Only the hosts whose GetLayout waited have the new layout. The others hear of it: the
    // hosts seen (libdbusmenu's client in xfce4-panel and waybar) show the menu at once on
    // AboutToShowGroup and take no "update needed" from its answer, only this signal.
    bool allFetched = !item.waiting.empty();
    // The list is taken out of the item first; a call parked from now on belongs to the next
    // request.
    std::vector<WaitingCall> waiting = std::move(item.waiting);
    item.waiting.clear();
    for (WaitingCall& call : waiting) {
        allFetched = allFetched && call.kind == WaitingCall::Layout;
        Answer(item, call, changed);
    }
    // With a Layout and an AboutToShow waiting, the signal goes out on a change; with Layout calls
    // alone it does not. A request made by a click has nobody waiting, so a change is signalled.
    if (changed && !allFetched) {
        Emit(item, kMenuInterface, item.menuPath.c_str(), "LayoutUpdated",
             g_variant_new("(ui)", item.revision, 0));
    }
}

gboolean OnMenuWaitOver(gpointer data) {
    auto* item = static_cast<Item*>(data);
    // The source ends through the return value below. Clearing its id keeps MenuKnown from
    // destroying it while it runs.
    item->waitSource = 0;
    device::Trace("sni", "icon %u: the program built no menu within %u ms; the host gets the "
                         "menu as built last",
                  item->state.id, kMenuWaitMs);
    // Ends the request too: a menu the program tracks after this finds no asking item and is
    // passed on by TakeTrackedMenu.
    MenuKnown(*item, false);
    return G_SOURCE_REMOVE;
}

// Gives the program the right-button message; its tracked menu comes to TakeTrackedMenu.
void AskForMenu(Item& item, UINT choice) {
    // Stored even when a request is already under way, so a click joins it; of two clicks the
    // later one counts.
    if (choice != 0) item.choice = choice;
    if (item.asking) return;
    // Set before the messages go out, because TakeTrackedMenu accepts a menu just for an item that
    // is asking.
    item.asking = true;
    SendMouse(item, {WM_RBUTTONDOWN, WM_RBUTTONUP});
    GSource* wait = g_timeout_source_new(kMenuWaitMs);
    g_source_set_callback(wait, OnMenuWaitOver, &item, nullptr);
    // The context now keeps the source alive. Its callback holds the item's address, so the item
    // may not go away before MenuKnown has removed the timer.
    item.waitSource = g_source_attach(wait, MainContext());
    g_source_unref(wait);
    RunMainContext();
}

// The call is queued before the program is asked, so that it is there when the menu comes.
void Wait(Item& item, WaitingCall call) {
    item.waiting.push_back(std::move(call));
    AskForMenu(item, 0);
}

// Carries out a pick by asking the program for its menu once more; TakeTrackedMenu then hands the
// command back as the result of that tracking.
void Clicked(Item& item, int id) {
    if (!IsPickable(item.menu, id)) {
        device::Trace("sni", "icon %u: menu event on unknown item %d ignored", item.state.id, id);
        return;
    }
    // Ids are positions counted from 1, with 0 for the root: id 3 is menu[2]. The IsPickable test
    // above has to come before this index.
    UINT command = item.menu[static_cast<std::size_t>(id - 1)].id;
    device::Trace("sni", "icon %u: menu item %d (command %u) clicked", item.state.id, id,
                  command);
    AskForMenu(item, command);
}

void OnMenuCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters) {
    if (g_strcmp0(method, "GetLayout") == 0) {
        gint parent, depth;
        GVariant* names;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        WaitingCall call{invocation, WaitingCall::Layout, parent, depth, Strings(names)};
        // Strings has copied the names, so the call can wait without this array.
        g_variant_unref(names);
        // The first request makes the program build its menu; later ones get it as built.
        if (!item.menuBuilt || item.asking) {
            Wait(item, std::move(call));
        } else {
            Answer(item, call, false);
        }
    } else if (g_strcmp0(method, "AboutToShow") == 0) {
        gint id;
        g_variant_get(parameters, "(i)", &id);
        // Opening the root makes the program build its menu again, even when one is known, since
        // it may differ each time. Submenus came with it and need no update.
        if (id == 0) {
            Wait(item, WaitingCall{invocation, WaitingCall::AboutToShow, 0, -1, {}});
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        }
    } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
        // The ids are not looked at: whatever the group, the whole menu is asked for.
        Wait(item, WaitingCall{invocation, WaitingCall::AboutToShowGroup, 0, -1, {}});
    } else if (g_strcmp0(method, "Event") == 0) {
        gint id;
        const char* event;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        // The host gets its reply before the click reaches the program, so it does not wait on
        // what the program does with it.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (g_strcmp0(event, "clicked") == 0) Clicked(item, id);
    } else if (g_strcmp0(method, "EventGroup") == 0) {
        GVariantIter* events;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint id;
        const char* event;
        std::vector<int> clicked;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            // Events on the root are accepted without an error; other ids that cannot be picked go
            // back to the host in idErrors.
            if (!device::sni::IsPickable(item.menu, id) && id != 0) {
                g_variant_builder_add(&errors, "i", id);
            } else if (g_strcmp0(event, "clicked") == 0) {
                clicked.push_back(id);
            }
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        // Clicks run after the reply and after the parameters have been read. They share one
        // request to the program, so the last pick in the group is the one that counts.
        for (int picked : clicked) Clicked(item, picked);
    } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
        GVariant* ids;
        GVariant* names;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        std::vector<std::string> wanted = Strings(names);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        gsize count = 0;
        // Points into ids, which must stay referenced until the loop below is done.
        const gint32* asked = static_cast<const gint32*>(
            g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
        // Covers the root and the items: three menu entries give ids 0 to 3. An empty request
        // means all of them, and ids the menu lacks are left out of the answer.
        for (int id = 0; id <= static_cast<int>(item.menu.size()); ++id) {
            bool listed = count == 0 || std::find(asked, asked + count, id) != asked + count;
            if (listed) {
                g_variant_builder_add(&result, "(i@a{sv})", id,
                                      ItemProperties(item.menu, id, wanted));
            }
        }
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
    } else if (g_strcmp0(method, "GetProperty") == 0) {
        gint id;
        const char* name;
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* value = nullptr;
        if (id >= 0 && id <= static_cast<int>(item.menu.size())) {
            GVariant* properties = ItemProperties(item.menu, id, {name});
            // Turns a floating reference into an owned one, so that the unref below is balanced.
            // The looked-up value has a reference of its own and outlives the dictionary.
            g_variant_ref_sink(properties);
            value = g_variant_lookup_value(properties, name, nullptr);
            g_variant_unref(properties);
        }
        if (value == nullptr) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS,
                                                  "no property %s of item %d", name, id);
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            // The answer holds its own reference to the value, so the one from the lookup is
            // released here.
            g_variant_unref(value);
        }
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                              G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                              method);
    }
}

// The menu's properties are the same for every icon. A null for an unknown name becomes a D-Bus
// error in OnGetProperty.
GVariant* MenuProperty(const char* name) {
    if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

// --- The item -------------------------------------------------------------------------

GVariant* NoPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Values are made from the item's state at the time of the call, so ModifyItem has to do no more
// than store the new state and signal. An unknown name gives null.
GVariant* ItemProperty(const Item& item, const char* name) {
    if (g_strcmp0(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (g_strcmp0(name, "Id") == 0) {
        // The icon's id keeps several icons of one program apart: icon 7 of "tool" is "tool-7".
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
        // The tip goes into the tooltip's title field; its icon and its longer text stay unused.
        std::string tip = device::Utf8FromWide(item.state.tip);
        return g_variant_new("(s@a(iiay)ss)", "", NoPixmaps(), tip.c_str(), "");
    }
    // False tells a host that a primary click is an Activate and not a request for the menu.
    if (g_strcmp0(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (g_strcmp0(name, "Menu") == 0) return g_variant_new_object_path(item.menuPath.c_str());
    return nullptr;
}

void OnItemCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters) {
    // Handled first because its parameters are a number and a string, which the "(ii)" below would
    // not fit.
    if (g_strcmp0(method, "Scroll") == 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    device::Trace("sni", "icon %u: %s at %d,%d", item.state.id, method, x, y);
    // The mouse messages carry no coordinates, so the host's position has to be passed on ahead of
    // them.
    device::user::InputCursorMoved(POINT{x, y});
    if (g_strcmp0(method, "Activate") == 0) {
        // The primary activation is the double-click that opens the program's window.
        SendMouse(item, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    } else {
        // A host that shows no menu of its own asks for the program's: the right button, and
        // the window presenter shows the menu the program tracks.
        SendMouse(item, {WM_RBUTTONDOWN, WM_RBUTTONUP});
    }
}

// Turns the user data back into an item. The pointer is merely compared until a live item matches,
// so one whose item is gone is not followed and gives null.
Item* ItemOf(gpointer data) {
    auto* wanted = static_cast<Item*>(data);
    for (auto& item : items) {
        if (item.get() == wanted) return wanted;
    }
    return nullptr;
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
    Item* item = ItemOf(data);
    if (item == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                              G_DBUS_ERROR_UNKNOWN_OBJECT, "the icon is gone");
    } else if (g_strcmp0(interface, kMenuInterface) == 0) {
        // Both objects of an icon share this handler and the same user data; the interface name
        // tells them apart.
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
    // GDBus requires the error to be set whenever a getter returns null.
    if (value == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
}

// There is no setter, as the interfaces declare their properties read-only.
const GDBusInterfaceVTable kVtable{OnMethodCall, OnGetProperty, nullptr, {}};

GDBusInterfaceInfo* Interface(const char* name) {
    // Parsed on first use and kept from then on, because the returned interface points into it.
    // After a failed parse the next call tries again.
    if (introspection == nullptr) {
        GError* error = nullptr;
        introspection = g_dbus_node_info_new_for_xml(kIntrospection, &error);
        if (introspection == nullptr) {
            device::Trace("sni", "interfaces not parsed: %s", error->message);
            g_error_free(error);
            return nullptr;
        }
    }
    return g_dbus_node_info_lookup_interface(introspection, name);
}

// Returns the registration id, or 0 on failure. The item's address goes along without a free
// function, so unregistering does not destroy the item.
guint Export(Item& item, const std::string& path, const char* interface) {
    GDBusInterfaceInfo* info = Interface(interface);
    if (info == nullptr) return 0;
    GError* error = nullptr;
    guint id = g_dbus_connection_register_object(connection, path.c_str(), info, &kVtable, &item,
                                                 nullptr, &error);
    if (id == 0) {
        device::Trace("sni", "icon %u: %s not exported at %s: %s", item.state.id, interface,
                      path.c_str(), error->message);
        g_error_free(error);
    }
    return id;
}

// Also works on an item with just one object exported, which AddItem relies on when the second
// export fails. Parked calls are answered and the timer is removed, so the item can be destroyed
// afterwards.
void Unexport(Item& item) {
    if (item.itemObject != 0) g_dbus_connection_unregister_object(connection, item.itemObject);
    if (item.menuObject != 0) g_dbus_connection_unregister_object(connection, item.menuObject);
    item.itemObject = item.menuObject = 0;
    // The host's waiting calls get the menu as known; the program's menu goes its own way.
    item.choice = 0;
    MenuKnown(item, false);
}

// The first item is the usual /StatusNotifierItem, named to the watcher by the connection's
// name; further ones are named by their own object paths.
std::string ServiceOf(const Item& item) {
    return item.serial == 1 ? g_dbus_connection_get_unique_name(connection) : item.itemPath;
}

// Is given the serial and not the item's address, since the icon may be deleted before the reply
// comes; the search then finds nothing.
void OnRegistered(GObject* source, GAsyncResult* result, gpointer data) {
    auto serial = GPOINTER_TO_INT(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        device::Trace("sni", "item %d not registered with the status notifier watcher: %s",
                      serial, error->message);
        g_error_free(error);
        return;
    }
    g_variant_unref(reply);
    for (auto& item : items) {
        if (item->serial == serial) {
            device::Trace("sni", "icon %u of window 0x%x registered with the status notifier "
                                 "watcher as %s",
                          item->state.id, item->state.window, item->itemPath.c_str());
        }
    }
}

// Does not wait for the watcher. A failure is traced and the item stays exported, so RegisterItems
// can try again later.
void Register(const Item& item) {
    std::string service = ServiceOf(item);
    g_dbus_connection_call(connection, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", service.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnRegistered,
                           GINT_TO_POINTER(item.serial));
    RunMainContext();
}

}  // namespace

bool AddItem(GDBusConnection* bus, const device::user::TrayIconState& icon) {
    connection = bus;
    // A second add of the same icon is refused; changes go through ModifyItem.
    if (Find(icon.window, icon.id) != nullptr) return false;
    auto item = std::make_unique<Item>();
    item->state = icon;
    item->serial = nextSerial++;
    // The first item gets /StatusNotifierItem and /MenuBar, the second /StatusNotifierItem/2 and
    // /MenuBar/2.
    std::string suffix = item->serial == 1 ? "" : "/" + std::to_string(item->serial);
    item->itemPath = "/StatusNotifierItem" + suffix;
    item->menuPath = "/MenuBar" + suffix;
    // A menu remembered by DeleteAllItems comes back with its revision, so the ids a host still
    // holds keep their meaning and the revision does not fall back to 1.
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
    if (item->itemObject == 0 || item->menuObject == 0) {
        Unexport(*item);
        return false;
    }
    Register(*item);
    // Moving the pointer leaves the Item where it is, so the address given to GDBus stays good.
    items.push_back(std::move(item));
    return true;
}

bool ModifyItem(const device::user::TrayIconState& icon) {
    Item* item = Find(icon.window, icon.id);
    if (item == nullptr) return false;
    // Compared with the old state before it is overwritten, so that a host is not made to fetch an
    // unchanged picture. A change in the number of sizes counts too, even with equal pixels.
    bool newIcon = (icon.flags & NIF_ICON) &&
                   (icon.hasImage != item->state.hasImage || icon.sizes.size() != item->state.sizes.size() ||
                    icon.image.pixels != item->state.image.pixels);
    bool newTip = icon.tip != item->state.tip;
    // Stored before the signals, because hosts answer them by reading the properties again.
    item->state = icon;
    if (newIcon) Emit(*item, kItemInterface, item->itemPath.c_str(), "NewIcon", nullptr);
    // The tip feeds both the ToolTip and the Title property, hence two signals.
    if (newTip) {
        Emit(*item, kItemInterface, item->itemPath.c_str(), "NewToolTip", nullptr);
        Emit(*item, kItemInterface, item->itemPath.c_str(), "NewTitle", nullptr);
    }
    return true;
}

void DeleteItem(HWND window, UINT id) {
    Item* item = Find(window, id);
    if (item == nullptr) return;
    // Has to precede the erase: it still answers through the item and stops the timer that points
    // to it.
    Unexport(*item);
    device::Trace("sni", "icon %u of window 0x%x removed from the bus", id, window);
    std::erase_if(items, [item](const auto& held) { return held.get() == item; });
    // A program that deletes its icon is often about to end: the answers already given (the
    // host's "Exit" among them) leave before it does.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

void DeleteAllItems() {
    for (auto& item : items) {
        Unexport(*item);
        // A menu that was never built is not worth keeping; its icon starts anew when it is added
        // again.
        if (item->menuBuilt) {
            knownMenus.push_back(
                KnownMenu{item->state.window, item->state.id, item->menu, item->revision});
        }
    }
    items.clear();
    // The next item is again the first one, with the plain path and registration by the
    // connection's name.
    nextSerial = 1;
}

// Announces the items again as they are; their objects, paths and menus stay untouched.
void RegisterItems() {
    for (auto& item : items) Register(*item);
}

// Decides what becomes of a menu the program starts to track. For an asking item of the owner
// window the menu is taken, and the result is the host's picked command, or 0 when it just wanted
// the menu. Otherwise kMenuPassOn leaves the tracking to others.
UINT TakeTrackedMenu(const device::user::MenuTracking& tracking) {
    for (auto& held : items) {
        Item& item = *held;
        if (!item.asking || item.state.window != tracking.owner) continue;
        // A first menu counts as changed. The sizes are compared before std::equal, which would
        // read past the end of a shorter old menu.
        bool changed = !item.menuBuilt || tracking.items.size() != item.menu.size() ||
                       !std::equal(tracking.items.begin(), tracking.items.end(),
                                   item.menu.begin(), [](const auto& a, const auto& b) {
                                       return a.flags == b.flags && a.id == b.id &&
                                              a.text == b.text;
                                   });
        // Raised before MenuKnown runs, since the answers and the signal carry the new number.
        if (changed) ++item.revision;
        item.menu = tracking.items;
        item.menuBuilt = true;
        // Copied now because MenuKnown resets the item's choice.
        UINT choice = item.choice;
        device::Trace("sni", "icon %u: the program's menu taken (%zu items, revision %u)%s",
                      item.state.id, item.menu.size(), item.revision,
                      choice != 0 ? ", ended with the host's choice" : "");
        MenuKnown(item, changed);
        return choice;
    }
    return device::user::kMenuPassOn;
}

}  // namespace device::sni
