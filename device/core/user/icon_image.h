// Icons of an icon group: choosing the image for a size, and decoding its bitmap.
#pragma once

#include <cstddef>
#include <vector>

#include "presenter.h"

namespace device::user {

struct IconGroupEntry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    WORD imageId = 0;
};

// Parses an icon group resource (GRPICONDIR); false if it is malformed.
[[nodiscard]] bool ParseIconGroup(const BYTE* data, std::size_t size,
                                  std::vector<IconGroupEntry>* entries);
// The entry that best fits the size: the exact size in the most colours, else the nearest
// larger size, else the largest; -1 if there are none.
int BestIconEntry(const std::vector<IconGroupEntry>& entries, int width, int height);
// Decodes an icon image (a device-independent bitmap with its mask) into pixels.
[[nodiscard]] bool DecodeIconBitmap(const BYTE* data, std::size_t size, IconImage* image);
// Scales by nearest neighbour to the size asked.
IconImage ScaleIcon(const IconImage& image, int width, int height);

}  // namespace device::user
