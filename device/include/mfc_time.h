// CTime: a point in time in whole seconds since 1 January 1970 UTC.
#pragma once

#include <cstdint>

#include "mfc_string.h"

class CTime {
  public:
    // The range the platform's time class can show: 1 January 1970 00:00:00 to
    // 1 January 3001 07:59:59, universal time.
    static constexpr std::int64_t kFirstShown = 0;
    static constexpr std::int64_t kLastShown = 32535244799;

    CTime() = default;
    explicit CTime(std::int64_t secondsSince1970) : time_(secondsSince1970) {}
    static CTime GetCurrentTime();
    std::int64_t GetTime() const { return time_; }

    // strftime-style formatting in local time (the TZ setting). A time outside the shown
    // range gives an empty string.
    CString Format(LPCWSTR pattern) const;

  private:
    std::int64_t time_ = 0;
};
