/*
 * Takes the clock in whole seconds and formats it as local time through strftime, converting the
 * pattern to UTF-8 and the result back to wide text. A null pattern, or a time outside kFirstShown
 * to kLastShown, gives an empty string.
 */
#include <time.h>

#include "mfc_time.h"
#include "support/wide_string.h"
#include "wide_units.h"

CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(::time(nullptr))); }

CString CTime::Format(LPCWSTR pattern) const {
    if (pattern == nullptr || time_ < kFirstShown || time_ > kLastShown) return CString();
    time_t seconds = static_cast<time_t>(time_);
    tzset();  // a change of TZ shows in the next stamp
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return CString();
    std::string narrowPattern = device::Utf8FromWide(device::Utf16Units(pattern));
    if (narrowPattern.empty()) return CString();
    char buffer[512];
    // strftime returns 0 when the text and its terminator do not fit in 512 bytes, so too long a
    // result comes back empty.
    std::size_t length = strftime(buffer, sizeof buffer, narrowPattern.c_str(), &local);
    return CString(device::WcharText(device::WideFromUtf8(std::string_view(buffer, length))));
}
