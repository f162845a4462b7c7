/*
 * Turns icon resource data into pixels: it reads a group's directory into entries, ranks them for
 * a wanted size, decodes a bitmap with its mask, and resamples the result. The functions share no
 * state; the caller links them, using the imageId of the chosen entry to find the bitmap to
 * decode. Decoded pixels are 32-bit values with alpha in the top byte, and rows run from the top
 * down.
 */
#include "icon_image.h"

#include <cstdlib>
#include <cstring>

namespace device::user {
namespace {

// Checks no bounds: the caller must already have compared the offset with the size. The copy
// allows any alignment.
template <class T>
T At(const BYTE* data, std::size_t offset) {
    T value{};
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

}  // namespace

bool ParseIconGroup(const BYTE* data, std::size_t size, std::vector<IconGroupEntry>* entries) {
    entries->clear();
    // The header takes 6 bytes, with the type at offset 2 and the count at 4, and each entry takes
    // 14, so two entries need 34 bytes. A count of 0 succeeds with an empty list.
    if (size < 6 || At<WORD>(data, 2) != 1) return false;
    std::size_t count = At<WORD>(data, 4);
    if (size < 6 + count * 14) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + i * 14;
        IconGroupEntry entry;
        // A size byte of 0 stands for 256.
        entry.width = data[at] == 0 ? 256 : data[at];
        entry.height = data[at + 1] == 0 ? 256 : data[at + 1];
        entry.bitCount = At<WORD>(data, at + 6);
        entry.imageId = At<WORD>(data, at + 12);
        entries->push_back(entry);
    }
    return true;
}

int BestIconEntry(const std::vector<IconGroupEntry>& entries, int width, int height) {
    int best = -1;
    auto score = [&](const IconGroupEntry& e) {
        // Lower is better: exact size first, then larger sizes by how near, then smaller.
        long distance = std::labs(e.width - width) + std::labs(e.height - height);
        long sizeRank = distance == 0 ? 0 : (e.width >= width && e.height >= height ? 1 : 2);
        // The weights keep the criteria apart: size rank first, then distance, then colour depth.
        // For 32x32 at 32 bits each, an exact entry scores 32, a 48x48 one 1003232 and a 16x16 one
        // 2003232.
        return sizeRank * 1000000 + distance * 100 + (64 - e.bitCount);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The strict comparison keeps the earlier entry on a tie, so the choice is stable.
        // DecodedAlready in icons.cpp relies on repeated calls agreeing.
        if (best < 0 || score(entries[i]) < score(entries[static_cast<std::size_t>(best)])) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool DecodeIconBitmap(const BYTE* data, std::size_t size, IconImage* image) {
    if (size < 40 || At<DWORD>(data, 0) < 40) return false;
    const std::size_t headerSize = At<DWORD>(data, 0);
    const int width = At<LONG>(data, 4);
    const int height = At<LONG>(data, 8) / 2;  // colour rows, then the mask rows
    const int bits = At<WORD>(data, 14);
    const DWORD compression = At<DWORD>(data, 16);
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    std::size_t colours = bits <= 8 ? At<DWORD>(data, 32) : 0;
    // A stored colour count of 0 means the full palette for the depth, such as 16 colours at 4
    // bits.
    if (bits <= 8 && colours == 0) colours = std::size_t{1} << bits;
    const std::size_t paletteAt = headerSize;
    const std::size_t xorAt = paletteAt + colours * 4;
    // Rows are padded to 4 bytes. A width of 20 at 24 bits is 480 bits, or 60 bytes; its mask row
    // needs 20 bits and takes 4 bytes.
    const std::size_t xorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t andAt = xorAt + xorStride * static_cast<std::size_t>(height);
    const std::size_t andStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    // The mask comes last, so this one test covers the palette, the colour rows and the mask rows.
    if (andAt + andStride * static_cast<std::size_t>(height) > size) return false;

    // Decoding fills a local image, so the caller's is replaced only on success.
    IconImage decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.pixels.resize(static_cast<std::size_t>(width) * height);
    auto opaque = [](const BYTE* maskRow, int x) {
        // A clear mask bit means opaque. The leftmost pixel is the highest bit: x = 10 reads bit 5
        // of byte 1.
        return ((maskRow[x / 8] >> (7 - x % 8)) & 1) == 0 ? 0xFF000000u : 0u;
    };
    // One loop for each depth, so that a row is decoded without a choice per pixel.
    BYTE alphaSeen = 0;
    for (int row = 0; row < height; ++row) {
        // Rows are stored bottom-up.
        const BYTE* colourRow =
            data + xorAt + xorStride * static_cast<std::size_t>(height - 1 - row);
        const BYTE* maskRow = data + andAt + andStride * static_cast<std::size_t>(height - 1 - row);
        std::uint32_t* out = decoded.pixels.data() + static_cast<std::size_t>(row) * width;
        if (bits == 32) {
            // The alpha channel is the image's own; the mask counts only without it (below).
            for (int x = 0; x < width; ++x) {
                const BYTE* p = colourRow + static_cast<std::size_t>(x) * 4;
                out[x] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                         (std::uint32_t{p[1]} << 8) | p[0];
                // Stays zero only if every pixel has zero alpha, which selects the mask pass after
                // the loop.
                alphaSeen |= p[3];
            }
        } else if (bits == 24) {
            for (int x = 0; x < width; ++x) {
                const BYTE* p = colourRow + static_cast<std::size_t>(x) * 3;
                out[x] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0] |
                         opaque(maskRow, x);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                std::size_t bitIndex = static_cast<std::size_t>(x) * bits;
                // Pixels are packed from the high bits down. At 4 bits, x = 2 takes the high half
                // of byte 1 and x = 3 the low half.
                unsigned index =
                    (colourRow[bitIndex / 8] >> (8 - bits - bitIndex % 8)) & ((1u << bits) - 1);
                std::uint32_t rgb = 0;
                // An index past the palette stays black instead of reading the colour rows as
                // palette entries.
                if (index < colours) {
                    const BYTE* quad = data + paletteAt + index * 4;
                    rgb = (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
                }
                out[x] = rgb | opaque(maskRow, x);
            }
        }
    }
    if (bits == 32 && alphaSeen == 0) {
        // A 32-bit image without alpha is drawn through its mask.
        for (int row = 0; row < height; ++row) {
            const BYTE* maskRow =
                data + andAt + andStride * static_cast<std::size_t>(height - 1 - row);
            std::uint32_t* out = decoded.pixels.data() + static_cast<std::size_t>(row) * width;
            for (int x = 0; x < width; ++x) out[x] = (out[x] & 0xFFFFFF) | opaque(maskRow, x);
        }
    }
    *image = std::move(decoded);
    return true;
}

IconImage ScaleIcon(const IconImage& image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    IconImage scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division rounds down, so the source index stays inside the image: from 48 to
            // 32 wide, the last x of 31 reads column 46.
            int sx = x * image.width / width;
            int sy = y * image.height / height;
            scaled.pixels[static_cast<std::size_t>(y) * width + x] =
                image.pixels[static_cast<std::size_t>(sy) * image.width + sx];
        }
    }
    return scaled;
}

}  // namespace device::user
