// The layer's one result type for its own helpers: a value, or the platform error code that
// says why there is none. A helper returns it and never touches the last error; the platform
// function that called it sets the last error, once (SetLastErrorFrom).
#pragma once

#include <utility>

#include "support/error_map.h"
#include "win_error.h"
#include "win_types.h"

namespace device {

class [[nodiscard]] Failure {
  public:
    explicit constexpr Failure(DWORD error) : error_(error) {}
    // The failure a system call reported through errno.
    static Failure FromErrno(int errnoValue) { return Failure(ErrorFromErrno(errnoValue)); }
    constexpr DWORD error() const { return error_; }

  private:
    DWORD error_;
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)), error_(0) {}
    Result(Failure failure) : value_(), error_(failure.error()) {}

    bool ok() const { return error_ == 0; }
    explicit operator bool() const { return ok(); }
    // The platform error code; 0 when there is a value.
    DWORD error() const { return error_; }
    T& value() & { return value_; }
    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }

  private:
    T value_;
    DWORD error_;
};

// A helper that succeeds with nothing to return.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() : error_(0) {}
    Result(Failure failure) : error_(failure.error()) {}

    bool ok() const { return error_ == 0; }
    explicit operator bool() const { return ok(); }
    DWORD error() const { return error_; }

  private:
    DWORD error_;
};

// Sets the last error from a failed result and returns it; the one place where a platform
// function turns its helpers' failure into the last error.
template <typename T>
DWORD SetLastErrorFrom(const Result<T>& result) {
    SetLastError(result.error());
    return result.error();
}

}  // namespace device
