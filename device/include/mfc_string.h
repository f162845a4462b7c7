// CString: the wide string value of the programs. Lengths, positions and cuts count UTF-16
// code units (WCHAR, whatever type the platform gives them); a string is copied by value and
// never shared between threads by reference.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "win_types.h"

class CString {
  public:
    using Text = std::basic_string<WCHAR>;

    CString() = default;
    CString(LPCWSTR text);  // NOLINT: converts like the platform's string class
    CString(LPCWSTR text, int length);
    explicit CString(Text text) : text_(std::move(text)) {}

    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }
    LPCWSTR GetString() const { return text_.c_str(); }
    operator LPCWSTR() const { return text_.c_str(); }  // NOLINT: as the platform's class
    // The code unit at index; GetAt(GetLength()) is the terminating 0. An index outside that
    // range gives 0 too, with the last error ERROR_INVALID_PARAMETER.
    WCHAR GetAt(int index) const;
    std::basic_string_view<WCHAR> View() const { return text_; }

    // The position of the first occurrence at or after start, or -1.
    int Find(LPCWSTR sub, int start = 0) const;
    int Find(WCHAR ch, int start = 0) const;
    CString Left(int count) const;
    CString Mid(int first, int count) const;

    // printf-style formatting with wide conversions: %s and %ls take a wide string (LPCWSTR),
    // %hs and %S a narrow one; %d %i %u %x %X %o %c %% with flags, width, precision and the
    // h, l, ll, z length modifiers.
    void Format(LPCWSTR format, ...);
    void FormatV(LPCWSTR format, va_list args);

    CString& operator+=(const CString& more);
    CString& operator+=(LPCWSTR more);
    CString& operator+=(WCHAR ch);
    friend CString operator+(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.text_ == CString(b).text_; }

  private:
    Text text_;
};

CString operator+(const CString& a, const CString& b);
