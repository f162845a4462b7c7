/*
 * Turns a flat list of menu items into the GVariants that describe a menu, compares two such
 * lists, and maps a host's id back to a command. An id is a position: 0 is the root and n stands
 * for items[n - 1], so the same id can mean another item once the list changes. ItemProperties is
 * the one place where properties are made; the layout and the comparison both build on it.
 */
#include "menu_layout.h"

#include <algorithm>

#include "support/wide_string.h"
#include "win_user.h"

namespace device::sni {
namespace {

bool Wanted(const std::vector<std::string>& names, const char* name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Takes the floating value in either case: the builder sinks it when the name is wanted, otherwise
// it is freed here. A caller must not use it afterwards.
void Add(GVariantBuilder* builder, const std::vector<std::string>& names, const char* name,
         GVariant* value) {
    if (Wanted(names, name)) {
        g_variant_builder_add(builder, "{sv}", name, value);
    } else {
        g_variant_unref(g_variant_ref_sink(value));  // a floating value nobody takes
    }
}

bool Exists(const std::vector<device::user::MenuItem>& items, int id) {
    return id >= 0 && id <= static_cast<int>(items.size());
}

}  // namespace

// Works in one pass over the UTF-16 text. For example, "&Save_as && quit" comes out as "_Save__as
// & quit".
std::string MenuLabel(const std::u16string& text) {
    std::u16string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&') label.push_back(u'_');
            label.push_back(text[i]);
            // A marked underscore needs both the mark and the doubling, so "&_" becomes three
            // underscores.
            if (text[i] == u'_') label.push_back(u'_');
        } else if (c == u'_') {
            label += u"__";
        } else {
            label.push_back(c);  // a lone '&' at the end marks nothing and stays
        }
    }
    return device::Utf8FromWide(label);
}

// Does not check id: it must lie between 0 and items.size(), as MenuLayout ensures with Exists and
// PropertiesUpdate with its loop bound.
GVariant* ItemProperties(const std::vector<device::user::MenuItem>& items, int id,
                         const std::vector<std::string>& names) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
        Add(&builder, names, "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    const device::user::MenuItem& item = items[static_cast<std::size_t>(id - 1)];
    // Separators end here, so no label, enabled or toggle entry appears for them.
    if (item.flags & MF_SEPARATOR) {
        Add(&builder, names, "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&builder);
    }
    Add(&builder, names, "label", g_variant_new_string(MenuLabel(item.text).c_str()));
    Add(&builder, names, "enabled",
        g_variant_new_boolean((item.flags & (MF_GRAYED | MF_DISABLED)) == 0));
    Add(&builder, names, "visible", g_variant_new_boolean(TRUE));
    // An unchecked item has no toggle entries at all, so losing its check mark shows up in
    // PropertiesUpdate as two removed names, not as a changed state.
    if (item.flags & MF_CHECKED) {
        Add(&builder, names, "toggle-type", g_variant_new_string("checkmark"));
        Add(&builder, names, "toggle-state", g_variant_new_int32(1));
    }
    return g_variant_builder_end(&builder);
}

GVariant* MenuLayout(const std::vector<device::user::MenuItem>& items, int id, int depth,
                     const std::vector<std::string>& names) {
    if (!Exists(items, id)) return nullptr;
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Only the root has children and they have none, so a depth of 1, 5 or -1 gives the same
    // result. The recursive calls pass ids within range and so cannot return null.
    if (id == 0 && depth != 0) {
        for (int child = 1; child <= static_cast<int>(items.size()); ++child) {
            g_variant_builder_add(&children, "v", MenuLayout(items, child, 0, names));
        }
    }
    return g_variant_new("(i@a{sv}av)", id, ItemProperties(items, id, names), &children);
}

GVariant* PropertiesUpdate(const std::vector<device::user::MenuItem>& before,
                           const std::vector<device::user::MenuItem>& after) {
    GVariantBuilder updated;
    GVariantBuilder removed;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
    bool any = false;
    int common = static_cast<int>(std::min(before.size(), after.size()));
    for (int id = 1; id <= common; ++id) {
        g_autoptr(GVariant) old = g_variant_ref_sink(ItemProperties(before, id, {}));
        g_autoptr(GVariant) now = g_variant_ref_sink(ItemProperties(after, id, {}));
        GVariantBuilder changed;
        GVariantBuilder gone;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_init(&gone, G_VARIANT_TYPE("as"));
        bool itemChanged = false;
        bool itemLost = false;
        GVariantIter iter;
        const char* name;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, now);
        while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
            g_autoptr(GVariant) was = g_variant_lookup_value(old, name, nullptr);
            // A property counts as changed when it is new or its value differs. If an ordinary
            // item becomes a separator, type is listed here, while label, enabled and visible are
            // found by the second loop.
            if (was == nullptr || !g_variant_equal(was, value)) {
                g_variant_builder_add(&changed, "{sv}", name, value);
                itemChanged = true;
            }
        }
        g_variant_iter_init(&iter, old);
        while (g_variant_iter_loop(&iter, "{&sv}", &name, &value)) {
            g_autoptr(GVariant) still = g_variant_lookup_value(now, name, nullptr);
            if (still == nullptr) {
                g_variant_builder_add(&gone, "s", name);
                itemLost = true;
            }
        }
        if (itemChanged) {
            g_variant_builder_add(&updated, "(ia{sv})", id, &changed);
        } else {
            // A builder passed to g_variant_builder_add is used up; one left over must be cleared
            // or its memory leaks.
            g_variant_builder_clear(&changed);
        }
        if (itemLost) {
            g_variant_builder_add(&removed, "(ias)", id, &gone);
        } else {
            g_variant_builder_clear(&gone);
        }
        any = any || itemChanged || itemLost;
    }
    if (!any) {
        g_variant_builder_clear(&updated);
        g_variant_builder_clear(&removed);
        return nullptr;
    }
    return g_variant_new("(a(ia{sv})a(ias))", &updated, &removed);
}

bool IsPickable(const std::vector<device::user::MenuItem>& items, int id) {
    return id > 0 && id <= static_cast<int>(items.size()) &&
           (items[static_cast<std::size_t>(id - 1)].flags & MF_SEPARATOR) == 0;
}

UINT ClickedCommand(const std::vector<device::user::MenuItem>& items, int id) {
    if (!IsPickable(items, id)) return 0;
    const device::user::MenuItem& item = items[static_cast<std::size_t>(id - 1)];
    // A grayed item passes IsPickable but still gives 0, the same answer as for no item.
    return (item.flags & (MF_GRAYED | MF_DISABLED)) != 0 ? 0 : item.id;
}

}  // namespace device::sni
