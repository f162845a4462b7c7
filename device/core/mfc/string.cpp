#include <algorithm>

#include "mfc_string.h"
#include "support/trace.h"
#include "win_error.h"

CString::CString(LPCWSTR text) {
    if (text != nullptr) text_.assign(text, std::char_traits<WCHAR>::length(text));
}

CString::CString(LPCWSTR text, int length) {
    if (text != nullptr && length > 0) text_.assign(text, static_cast<std::size_t>(length));
}

// An index out of range is the program's mistake, which the platform's class reports by
// throwing; no exception may leave the layer, so it is reported the way calls report failure:
// a result that ends any text (0), the last error and a trace line.
WCHAR CString::GetAt(int index) const {
    if (index >= 0 && index <= GetLength()) return text_.c_str()[index];
    device::Trace("mfc", "CString::GetAt(%d) of a string of %d code units", index, GetLength());
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int CString::Find(LPCWSTR sub, int start) const {
    if (sub == nullptr || start < 0 || start > GetLength()) return -1;
    std::size_t found = text_.find(sub, static_cast<std::size_t>(start));
    return found == Text::npos ? -1 : static_cast<int>(found);
}

int CString::Find(WCHAR ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    std::size_t found = text_.find(ch, static_cast<std::size_t>(start));
    return found == Text::npos ? -1 : static_cast<int>(found);
}

CString CString::Left(int count) const {
    count = std::clamp(count, 0, GetLength());
    return CString(text_.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(text_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString& CString::operator+=(const CString& more) {
    text_ += more.text_;
    return *this;
}

CString& CString::operator+=(LPCWSTR more) { return *this += CString(more); }

CString& CString::operator+=(WCHAR ch) {
    text_ += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString sum = a;
    sum += b;
    return sum;
}
