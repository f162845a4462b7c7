// Icon objects: LoadImageW, LoadIconW, DestroyIcon, and their pixels for the presenter.
#include <mutex>
#include <unordered_map>

#include "icon_image.h"
#include "kernel/handle_table.h"
#include "kernel/trace.h"
#include "resources/module_resources.h"
#include "window_manager.h"

namespace device::user {
namespace {

std::mutex iconsMutex;
std::unordered_map<HICON, IconImage>& Icons() {
    static std::unordered_map<HICON, IconImage> icons;
    return icons;
}

constexpr WORD kIconType = 3;
constexpr WORD kIconGroupType = 14;

}  // namespace

bool QueryIcon(HICON icon, IconImage* image) {
    std::lock_guard lock(iconsMutex);
    auto found = Icons().find(icon);
    if (found == Icons().end()) return false;
    if (image != nullptr) *image = found->second;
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
    device::resources::ResourceEntry group;
    if (!device::resources::FindEntry(instance, MAKEINTRESOURCEW(kIconGroupType), name, &group)) {
        return 0;
    }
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
    device::resources::ResourceEntry bitmap;
    IconImage image;
    if (!device::resources::FindEntryByOrdinal(instance, kIconType, chosen.imageId, &bitmap) ||
        !DecodeIconBitmap(bitmap.data, bitmap.size, &image)) {
        device::Trace("user", "icon image %u cannot be decoded", chosen.imageId);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    HICON handle = device::NewHandleValue();
    std::lock_guard lock(iconsMutex);
    Icons().emplace(handle, ScaleIcon(image, width, height));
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
