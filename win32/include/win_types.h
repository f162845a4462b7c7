// The basic types are the system's; wide text is WCHAR (wchar_t, 16 bits on Win32).
#pragma once

#include <windows.h>

#include <string_view>

static_assert(sizeof(WCHAR) == 2, "wide text is UTF-16 code units");

// The programs compare wide arguments with UTF-16 literals; on Win32 the two are distinct
// types of the same code units.
inline bool operator==(const WCHAR* text, std::u16string_view literal) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text)) == literal;
}
