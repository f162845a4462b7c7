#include "icon_pixmaps.h"

namespace device::sni {
namespace {

GVariant* Pixmap(const device::user::IconImage& image) {
    std::vector<guchar> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (std::uint32_t pixel : image.pixels) {
        bytes.push_back(static_cast<guchar>(pixel >> 24));
        bytes.push_back(static_cast<guchar>(pixel >> 16));
        bytes.push_back(static_cast<guchar>(pixel >> 8));
        bytes.push_back(static_cast<guchar>(pixel));
    }
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    return g_variant_new("(ii@ay)", image.width, image.height, data);
}

}  // namespace

GVariant* IconPixmaps(const device::user::TrayIconState& icon) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (icon.hasImage) {
        if (icon.sizes.empty()) {
            g_variant_builder_add_value(&builder, Pixmap(icon.image));
        } else {
            for (const auto& image : icon.sizes)
                g_variant_builder_add_value(&builder, Pixmap(image));
        }
    }
    return g_variant_builder_end(&builder);
}

}  // namespace device::sni
