// Icon objects: LoadImageW, LoadIconW, DestroyIcon, and their pixels for the presenter.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "icon_image.h"
#include "kernel/handle_table.h"
#include "resources/module_resources.h"
#include "support/trace.h"
#include "window_manager.h"

namespace device::user {
namespace {

// Every size of an icon group, decoded once and shared by the icons loaded from it (and by
// the windows they are set on) for as long as any of them is alive.
using GroupImages = std::shared_ptr<const std::vector<IconImage>>;

// An icon: the image at the size it was loaded for, and every size of its group.
struct IconRecord {
    IconImage image;
    GroupImages sizes;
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

// The group's sizes, decoded at the first load of a group that no live icon holds. A group is
// known by its module and its data, which stay where they are while the module is registered.
GroupImages SharedGroupSizes(HINSTANCE instance, const BYTE* group,
                             const std::vector<IconGroupEntry>& entries) {
    static std::mutex cacheMutex;
    static std::map<std::pair<HINSTANCE, const BYTE*>, std::weak_ptr<const std::vector<IconImage>>>
        cache;
    std::lock_guard lock(cacheMutex);
    auto& slot = cache[{instance, group}];
    GroupImages sizes = slot.lock();
    if (sizes == nullptr) {
        sizes = std::make_shared<const std::vector<IconImage>>(GroupSizes(instance, entries));
        slot = sizes;
    }
    return sizes;
}

// The group's image for the entry chosen, when the group's sizes hold that very entry: the
// one that best fits its own size.
const IconImage* DecodedAlready(const std::vector<IconGroupEntry>& entries, int chosen,
                                const std::vector<IconImage>& sizes) {
    const IconGroupEntry& entry = entries[static_cast<std::size_t>(chosen)];
    if (BestIconEntry(entries, entry.width, entry.height) != chosen) return nullptr;
    for (const IconImage& image : sizes) {
        if (image.width == entry.width && image.height == entry.height) return &image;
    }
    return nullptr;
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
    *sizes = *found->second.sizes;
    return true;
}

const std::vector<IconImage>& NoIconSizes() {
    static const std::vector<IconImage> none;
    return none;
}

bool QueryIconShared(HICON icon, IconImage* image,
                     std::shared_ptr<const std::vector<IconImage>>* sizes) {
    std::lock_guard lock(iconsMutex);
    auto found = Icons().find(icon);
    if (found == Icons().end()) return false;
    *image = found->second.image;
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
    const int chosen = BestIconEntry(entries, width, height);
    GroupImages sizes = SharedGroupSizes(instance, group.data, entries);
    const IconImage* known = DecodedAlready(entries, chosen, *sizes);
    IconImage image;
    if (known != nullptr) {
        image = ScaleIcon(*known, width, height);
    } else {
        const IconGroupEntry& chosenEntry = entries[static_cast<std::size_t>(chosen)];
        if (!DecodeEntry(instance, chosenEntry, &image)) {
            device::Trace("user", "icon image %u cannot be decoded", chosenEntry.imageId);
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
        image = ScaleIcon(image, width, height);
    }
    IconRecord record{std::move(image), std::move(sizes)};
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
