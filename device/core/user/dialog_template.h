// Dialog templates in memory, in both forms: DLGTEMPLATE and DLGTEMPLATEEX.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win_types.h"

namespace device::user {

// A field that holds either an ordinal (0xFFFF, value) or a string.
struct OrdinalOrText {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;
    bool Empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;                 // a 16-bit id reads as signed, so 0xFFFF is -1
    OrdinalOrText windowClass;  // 0x80 button, 0x81 edit, 0x82 static, ...
    OrdinalOrText title;        // text, or the ordinal of a resource (an icon)
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    OrdinalOrText menu;
    OrdinalOrText windowClass;
    std::u16string title;
    WORD pointSize = 0;  // only with DS_SETFONT
    WORD weight = 0;
    bool italic = false;
    std::u16string font;
    std::vector<DialogItem> items;
};

// Parses a template of at most `limit` bytes; false if it is malformed or runs past the limit.
[[nodiscard]] bool ParseDialogTemplate(const void* data, std::size_t limit, DialogTemplate* parsed);

}  // namespace device::user
