// Icon objects: LoadImageW, LoadIconW, DestroyIcon, and their pixels for the presenter.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "icon_image.h"
#include "kernel/handle_table.h"
#include "resources/module_resources.h"
#include "support/trace.h"
#include "window_manager.h"

namespace device::user {
namespace {

// An icon: the image at the size it was loaded for, and every size of its group.
struct IconRecord {
    IconImage image;
    std::vector<IconImage> sizes;
};

std::mutex iconsMutex;
std::unordered_map<HICON, IconRecord>& Icons() {
    static std::unordered_map<HICON, IconRecord> icons;
    return icons;
}

constexpr WORD kIconType = 3;
constexpr WORD kIconGroupType = 14;

bool DecodeEntry(HINSTANCE instance, const IconGroupEntry& entry, IconImage* image) {
    auto bitmap = device::resources::FindEntryByOrdinal(instance, kIconType, entry.imageId);
    return bitmap && DecodeIconBitmap(bitmap.value().data, bitmap.value().size, image);
}

// One image for each size of the group, in the most colours it has there, smallest first.
std::vector<IconImage> GroupSizes(HINSTANCE instance, const std::vector<IconGroupEntry>& entries) {
    std::vector<IconImage> sizes;
    for (const IconGroupEntry& entry : entries) {
        bool known = std::any_of(sizes.begin(), sizes.end(), [&](const IconImage& image) {
            return image.width == entry.width && image.height == entry.height;
        });
        if (known) continue;
        const IconGroupEntry& best =
            entries[static_cast<std::size_t>(BestIconEntry(entries, entry.width, entry.height))];
        IconImage image;
        if (DecodeEntry(instance, best, &image)) sizes.push_back(std::move(image));
    }
    std::sort(sizes.begin(), sizes.end(),
              [](const IconImage& a, const IconImage& b) { return a.width < b.width; });
    return sizes;
}

}  // namespace

bool QueryIcon(HICON icon, IconImage* image) {
    std::lock_guard lock(iconsMutex);
    auto found = Icons().find(icon);
    if (found == Icons().end()) return false;
    if (image != nullptr) *image = found->second.image;
    return true;
}

bool QueryIconSizes(HICON icon, std::vector<IconImage>* sizes) {
    std::lock_guard lock(iconsMutex);
    auto found = Icons().find(icon);
    if (found == Icons().end()) return false;
    *sizes = found->second.sizes;
    return true;
}

}  // namespace device::user

using namespace device::user;

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags) {
    if (type != IMAGE_ICON) {
        device::Trace("user", "image type %u is not supported", type);
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    auto found = device::resources::FindEntry(instance, MAKEINTRESOURCEW(kIconGroupType), name);
    if (!found) {
        device::SetLastErrorFrom(found);
        return 0;
    }
    const device::resources::ResourceEntry& group = found.value();
    std::vector<IconGroupEntry> entries;
    if (!ParseIconGroup(group.data, group.size, &entries) || entries.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    if (width == 0) width = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : 0;
    if (height == 0) height = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : 0;
    if (width == 0) width = entries.front().width;
    if (height == 0) height = entries.front().height;
    const IconGroupEntry& chosen =
        entries[static_cast<std::size_t>(BestIconEntry(entries, width, height))];
    IconImage image;
    if (!DecodeEntry(instance, chosen, &image)) {
        device::Trace("user", "icon image %u cannot be decoded", chosen.imageId);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    IconRecord record{ScaleIcon(image, width, height), GroupSizes(instance, entries)};
    HICON handle = device::NewHandleValue();
    std::lock_guard lock(iconsMutex);
    Icons().emplace(handle, std::move(record));
    return handle;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

BOOL DestroyIcon(HICON icon) {
    std::lock_guard lock(iconsMutex);
    if (Icons().erase(icon) == 0) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    return TRUE;
}
