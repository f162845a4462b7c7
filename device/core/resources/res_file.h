// The compiled resource file (.res) that a program carries inside itself, parsed in place.
//
// A .res file is a sequence of entries, each a header (data size, header size, type, name,
// language, ...) followed by the data, both aligned on four bytes. Types and names are either
// ordinals or strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win_types.h"

namespace device::resources {

struct ResourceName {
    bool isOrdinal = true;
    WORD ordinal = 0;
    std::u16string text;  // the string form, upper-cased for comparison
};

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    WORD language = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
};

// Parses the entries of a .res image; false (and no entries) if the image is malformed.
[[nodiscard]] bool ParseResFile(const void* image, std::size_t size,
                                std::vector<ResourceEntry>* entries);

// The name a program passes (an ordinal in MAKEINTRESOURCEW form, "#123", or a string).
ResourceName NameFromArgument(const WCHAR* name);
bool SameName(const ResourceName& a, const ResourceName& b);

}  // namespace device::resources
