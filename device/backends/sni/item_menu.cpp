#include "item_menu.h"

#include <malloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "glib_loop.h"
#include "menu_layout.h"
#include "support/trace.h"
#include "win_user.h"

namespace device::sni {

const char* const kMenuInterface = "com.canonical.dbusmenu";

namespace {

constexpr const char* kMenuIntrospection = R"xml(<node>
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

// How long a host's menu request waits for the program to build its menu; a program busy
// for longer gets the host the menu as it was built last.
constexpr guint kMenuWaitMs = 1000;

// What no host sends: a menu of a few items is asked about, and its events sent, in calls of
// a few hundred bytes. A larger call, or a group of more events, is refused before any of it
// is read.
constexpr gsize kMostCallBytes = 64 * 1024;
constexpr gsize kMostEvents = 256;

std::vector<std::string> Strings(GVariant* array) {
    std::vector<std::string> strings;
    GVariantIter iter;
    const char* text;
    g_variant_iter_init(&iter, array);
    while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
    return strings;
}

void Answer(Item& item, WaitingCall& call, bool changed) {
    switch (call.kind) {
        case WaitingCall::Layout: {
            GVariant* layout = MenuLayout(item.menu, call.parent, call.depth, call.names);
            if (layout == nullptr) {
                g_dbus_method_invocation_return_error(call.invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_INVALID_ARGS, "no menu item %d",
                                                      call.parent);
                return;
            }
            g_dbus_method_invocation_return_value(
                call.invocation, g_variant_new("(u@(ia{sv}av))", item.revision, layout));
            return;
        }
        case WaitingCall::AboutToShow:
            g_dbus_method_invocation_return_value(call.invocation,
                                                  g_variant_new("(b)", changed ? TRUE : FALSE));
            return;
        case WaitingCall::AboutToShowGroup: {
            GVariantBuilder updates;
            g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
            if (changed) g_variant_builder_add(&updates, "i", 0);
            g_dbus_method_invocation_return_value(call.invocation,
                                                  g_variant_new("(aiai)", &updates, nullptr));
            return;
        }
    }
}

// The program's menu is known (or the wait is over): the waiting calls get their answers.
void MenuKnown(Item& item, bool changed) {
    item.asking = false;
    item.buttonQueued = false;
    item.choice = 0;
    if (item.waitSource != 0) {
        GSource* source = g_main_context_find_source_by_id(MainContext(), item.waitSource);
        if (source != nullptr) g_source_destroy(source);
        item.waitSource = 0;
    }
    // Only the hosts whose GetLayout waited have the new layout. The others hear of it: the
    // hosts seen (libdbusmenu's client in xfce4-panel and waybar) show the menu at once on
    // AboutToShowGroup and take no "update needed" from its answer, only this signal.
    bool allFetched = !item.waiting.empty();
    std::vector<WaitingCall> waiting = std::move(item.waiting);
    item.waiting.clear();
    for (WaitingCall& call : waiting) {
        allFetched = allFetched && call.kind == WaitingCall::Layout;
        Answer(item, call, changed);
    }
    if (changed && !allFetched) {
        Emit(item, kMenuInterface, item.menuPath.c_str(), "LayoutUpdated",
             g_variant_new("(ui)", item.revision, 0));
    }
}

// The program's menu as it built it now replaces the one known; true if it differs. A host
// that read the labels of the items it knows once (GNOME Shell's AppIndicator extension) and
// asks only for the layout afterwards hears of new labels and states from the signal.
bool Replace(Item& item, const std::vector<device::user::MenuItem>& menu) {
    bool changed =
        !item.menuBuilt || menu.size() != item.menu.size() ||
        !std::equal(menu.begin(), menu.end(), item.menu.begin(), [](const auto& a, const auto& b) {
            return a.flags == b.flags && a.id == b.id && a.text == b.text;
        });
    if (!changed) return false;
    GVariant* update = item.menuBuilt ? PropertiesUpdate(item.menu, menu) : nullptr;
    ++item.revision;
    item.menu = menu;
    item.menuBuilt = true;
    if (update != nullptr) {
        Emit(item, kMenuInterface, item.menuPath.c_str(), "ItemsPropertiesUpdated", update);
    }
    return true;
}

gboolean OnMenuWaitOver(gpointer data) {
    auto* item = static_cast<Item*>(data);
    item->waitSource = 0;
    device::Trace("sni",
                  "icon %u: the program built no menu within %u ms; the host gets the "
                  "menu as built last",
                  item->state.id, kMenuWaitMs);
    MenuKnown(*item, false);
    return G_SOURCE_REMOVE;
}

// Gives the program the right-button message; its tracked menu comes to TakeTrackedMenu.
void AskForMenu(Item& item, UINT choice) {
    if (choice != 0) item.choice = choice;
    if (item.asking) return;
    item.asking = true;
    item.buttonQueued = true;
    SendMouse(item, {WM_RBUTTONDOWN, WM_RBUTTONUP});
    WatchProgramQueue();
    GSource* wait = g_timeout_source_new(kMenuWaitMs);
    g_source_set_callback(wait, OnMenuWaitOver, &item, nullptr);
    item.waitSource = g_source_attach(wait, MainContext());
    g_source_unref(wait);
    RunMainContext();
}

void Wait(Item& item, WaitingCall call) {
    item.waiting.push_back(std::move(call));
    AskForMenu(item, 0);
}

void Clicked(Item& item, int id) {
    UINT command = ClickedCommand(item.menu, id);
    if (command == 0) {
        device::Trace("sni", "icon %u: menu event on unknown or disabled item %d ignored",
                      item.state.id, id);
        return;
    }
    device::Trace("sni", "icon %u: menu item %d (command %u) clicked", item.state.id, id, command);
    AskForMenu(item, command);
}

gboolean OnRefusedCallFreed(gpointer) {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void Refuse(GDBusMethodInvocation* invocation, const Item& item, const char* method,
            const char* why) {
    device::Trace("sni", "icon %u: %s refused: %s", item.state.id, method, why);
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                          "%s refused: %s", method, why);
    // The bus connection read the call into a block for each of its values, on its own
    // thread; they are free once the call is answered, but the allocator keeps them for that
    // thread unless asked to give them back.
    GSource* idle = g_idle_source_new();
    g_source_set_callback(idle, OnRefusedCallFreed, nullptr, nullptr);
    g_source_attach(idle, MainContext());
    g_source_unref(idle);
}

void OnGetLayout(GDBusMethodInvocation* invocation, Item& item, GVariant* parameters) {
    gint parent, depth;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    WaitingCall call{invocation, WaitingCall::Layout, parent, depth, Strings(names)};
    // The first request makes the program build its menu; later ones get it as built.
    if (!item.menuBuilt || item.asking) {
        Wait(item, std::move(call));
    } else {
        Answer(item, call, false);
    }
}

void OnEventGroup(GDBusMethodInvocation* invocation, Item& item, GVariant* parameters) {
    g_autoptr(GVariant) events = g_variant_get_child_value(parameters, 0);
    if (g_variant_n_children(events) > kMostEvents) {
        Refuse(invocation, item, "EventGroup", "more events than any menu has items");
        return;
    }
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    gint id;
    const char* event;
    std::vector<int> clicked;
    g_variant_iter_init(&iter, events);
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
        if (!IsPickable(item.menu, id) && id != 0) {
            g_variant_builder_add(&errors, "i", id);
        } else if (g_strcmp0(event, "clicked") == 0) {
            clicked.push_back(id);
        }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (int picked : clicked) Clicked(item, picked);
}

void OnGetGroupProperties(GDBusMethodInvocation* invocation, const Item& item,
                          GVariant* parameters) {
    g_autoptr(GVariant) ids = nullptr;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    std::vector<std::string> wanted = Strings(names);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    const auto* asked =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    for (int id = 0; id <= static_cast<int>(item.menu.size()); ++id) {
        bool listed = count == 0 || std::find(asked, asked + count, id) != asked + count;
        if (listed) {
            g_variant_builder_add(&result, "(i@a{sv})", id, ItemProperties(item.menu, id, wanted));
        }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
}

void OnGetProperty(GDBusMethodInvocation* invocation, const Item& item, GVariant* parameters) {
    gint id;
    const char* name;
    g_variant_get(parameters, "(i&s)", &id, &name);
    g_autoptr(GVariant) value = nullptr;
    if (id >= 0 && id <= static_cast<int>(item.menu.size())) {
        g_autoptr(GVariant) properties = g_variant_ref_sink(ItemProperties(item.menu, id, {name}));
        value = g_variant_lookup_value(properties, name, nullptr);
    }
    if (value == nullptr) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "no property %s of item %d", name, id);
    } else {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }
}

}  // namespace

GDBusInterfaceInfo* MenuInterfaceInfo() {
    // Parsed once and kept: every item's menu object is registered with it.
    static GDBusNodeInfo* const node = [] {
        g_autoptr(GError) error = nullptr;
        GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(kMenuIntrospection, &error);
        if (parsed == nullptr)
            device::Trace("sni", "menu interface not parsed: %s", error->message);
        return parsed;
    }();
    return node != nullptr ? node->interfaces[0] : nullptr;
}

void OnMenuCall(GDBusMethodInvocation* invocation, Item& item, const char* method,
                GVariant* parameters) {
    if (g_variant_get_size(parameters) > kMostCallBytes) {
        Refuse(invocation, item, method, "larger than any host's call");
    } else if (g_strcmp0(method, "GetLayout") == 0) {
        OnGetLayout(invocation, item, parameters);
    } else if (g_strcmp0(method, "AboutToShow") == 0) {
        gint id;
        g_variant_get(parameters, "(i)", &id);
        if (id == 0) {
            Wait(item, WaitingCall{invocation, WaitingCall::AboutToShow, 0, -1, {}});
        } else {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        }
    } else if (g_strcmp0(method, "AboutToShowGroup") == 0) {
        Wait(item, WaitingCall{invocation, WaitingCall::AboutToShowGroup, 0, -1, {}});
    } else if (g_strcmp0(method, "Event") == 0) {
        gint id;
        const char* event;
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (g_strcmp0(event, "clicked") == 0) Clicked(item, id);
    } else if (g_strcmp0(method, "EventGroup") == 0) {
        OnEventGroup(invocation, item, parameters);
    } else if (g_strcmp0(method, "GetGroupProperties") == 0) {
        OnGetGroupProperties(invocation, item, parameters);
    } else if (g_strcmp0(method, "GetProperty") == 0) {
        OnGetProperty(invocation, item, parameters);
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

GVariant* MenuProperty(const char* name) {
    if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
    if (g_strcmp0(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

bool TakeMenu(Item& item, const device::user::MenuTracking& tracking, UINT* choice) {
    if (!item.asking || item.state.window != tracking.owner) return false;
    bool changed = Replace(item, tracking.items);
    *choice = item.choice;
    device::Trace("sni", "icon %u: the program's menu taken (%zu items, revision %u)%s",
                  item.state.id, item.menu.size(), item.revision,
                  *choice != 0 ? ", ended with the host's choice" : "");
    MenuKnown(item, changed);
    return true;
}

void MenuShown(Item& item, const device::user::MenuTracking& tracking) {
    if (item.state.window != tracking.owner || !Replace(item, tracking.items)) return;
    device::Trace("sni", "icon %u: the program's menu shown on the display (revision %u)",
                  item.state.id, item.revision);
    MenuKnown(item, true);
}

void QueueWorkedOff(Item& item) {
    if (!item.asking || !item.buttonQueued) return;
    device::Trace("sni",
                  "icon %u: the program built no menu for the right button (it may be "
                  "tracking one already); the host gets the menu as built last",
                  item.state.id);
    StopWaiting(item);
}

void StopWaiting(Item& item) {
    item.choice = 0;
    MenuKnown(item, false);
}

}  // namespace device::sni
