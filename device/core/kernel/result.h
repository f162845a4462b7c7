// The layer's one result type for its own helpers: a value, or the platform error code that
// says why there is none. A helper returns it and never touches the last error; the platform
// function that called it sets the last error, once (SetLastErrorFrom).
#pragma once

#include <optional>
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

// Asking a failed result for its value is a fault of the layer's own code, never a condition
// a run meets: the caller skipped the test. A made-up value (a closed descriptor, an empty
// path, a null object) would carry the fault on to a later, unrelated failure, and an
// exception must not reach a program; so the process ends here, in every build, with a line
// on the standard error and in the trace that names the error the caller did not look at.
[[noreturn]] void ValueOfFailure(DWORD error);

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)), error_(0) {}
    Result(Failure failure) : error_(failure.error()) {}

    bool ok() const { return error_ == 0; }
    explicit operator bool() const { return ok(); }
    // The platform error code; 0 when there is a value.
    DWORD error() const { return error_; }
    // The value; only after the result was tested (see ValueOfFailure).
    T& value() & {
        Check();
        return *value_;
    }
    const T& value() const& {
        Check();
        return *value_;
    }
    T&& value() && {
        Check();
        return std::move(*value_);
    }
    // The value moved out, for DEVICE_TRY.
    T take() && {
        Check();
        return std::move(*value_);
    }

  private:
    void Check() const {
        if (!value_) ValueOfFailure(error_);
    }

    std::optional<T> value_;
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
    void take() && {
        if (!ok()) ValueOfFailure(error_);
    }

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

// The value of a Result expression, or, when it failed, a return of the same Failure from the
// enclosing helper (which returns a Result of any type), the last error untouched:
//     UniqueFd fd = DEVICE_TRY(OpenFifo(path));
//     DEVICE_TRY(event->Set());
// A statement expression (GCC and Clang), so that the early return needs no spelled-out test.
#define DEVICE_TRY(expression)                                                              \
    __extension__({                                                                         \
        auto device_try_result_ = (expression);                                             \
        if (!device_try_result_.ok()) return ::device::Failure(device_try_result_.error()); \
        std::move(device_try_result_).take();                                               \
    })
