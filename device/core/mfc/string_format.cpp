// CString::Format: the layer's printf engine (kernel/wide_format.h) over the object's text.
#include "kernel/wide_format.h"
#include "mfc_string.h"
#include "wide_units.h"

void CString::FormatV(LPCWSTR format, va_list args) {
    text_ = device::WcharText(device::FormatWide(device::Utf16Units(format), args));
}

void CString::Format(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}
