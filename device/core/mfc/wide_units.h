// The classes hold WCHAR text; the layer's UTF-16 helpers (the formatter, the UTF-8
// conversions) take char16_t. Both are the same 16-bit code units: WCHAR is char16_t on Linux
// and wchar_t on Win32, where the same classes are built.
#pragma once

#include <string>
#include <string_view>

#include "win_types.h"

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR holds UTF-16 code units");

namespace device {

inline const char16_t* Utf16Units(const WCHAR* text) {
    return reinterpret_cast<const char16_t*>(text);
}

inline std::basic_string<WCHAR> WcharText(const std::u16string& text) {
    return std::basic_string<WCHAR>(reinterpret_cast<const WCHAR*>(text.data()), text.size());
}

}  // namespace device
