// The layer's result type: a helper's failure reaches the last error only where the platform
// function sets it, with the code of the one errno table.
#include "kernel/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kernel/unique_fd.h"

namespace {

device::Result<std::string> Named(bool found) {
    if (!found) return device::Failure::FromErrno(ENOENT);
    return std::string("found");
}

TEST(Result, AValueOrTheCodeOfItsFailureAndTheLastErrorOnlyWhenAsked) {
    SetLastError(0xdeadbeef);
    auto found = Named(true);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value(), "found");
    EXPECT_EQ(found.error(), 0u);

    auto missing = Named(false);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "a helper never sets the last error";
    EXPECT_EQ(device::SetLastErrorFrom(missing), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Two floors of helpers over a move-only value, as the layer's openers are written.
device::Result<device::UniqueFd> Opened(bool found) {
    if (!found) return device::Failure(ERROR_SHARING_VIOLATION);
    return device::UniqueFd(dup(0));
}

device::Result<int> Checked(bool found, bool* reachedEnd) {
    device::UniqueFd fd = DEVICE_TRY(Opened(found));
    DEVICE_TRY(device::Result<void>());
    *reachedEnd = true;
    return fd.valid() ? 1 : 0;
}

device::Result<void> Rearmed(bool ok) {
    if (!ok) return device::Failure(ERROR_NOT_READY);
    return {};
}

device::Result<int> AfterRearm(bool ok) {
    DEVICE_TRY(Rearmed(ok));
    return 7;
}

TEST(Result, TryPassesTheValueOnOrReturnsTheSameFailureWithTheLastErrorUntouched) {
    SetLastError(0xdeadbeef);
    bool reachedEnd = false;
    auto opened = Checked(true, &reachedEnd);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value(), 1);
    EXPECT_TRUE(reachedEnd);

    reachedEnd = false;
    auto refused = Checked(false, &reachedEnd);
    EXPECT_EQ(refused.error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(reachedEnd) << "the helper returns at the failed step";

    EXPECT_EQ(AfterRearm(true).value(), 7);
    EXPECT_EQ(AfterRearm(false).error(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "propagation never sets the last error";
}

// A value taken from a failure is a fault in the layer: the process ends and says why, in
// every build, rather than carrying on with a made-up value.
TEST(ResultDeathTest, TheValueOfAFailureEndsTheProcessWithItsError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto missing = Named(false);
    EXPECT_DEATH((void)missing.value(), "value of a failed result was taken \\(error 2\\)");
    EXPECT_DEATH((void)std::move(missing).take(), "failed result");
    device::Result<void> failed = device::Failure(ERROR_NOT_READY);
    EXPECT_DEATH(std::move(failed).take(), "\\(error 21\\)");
}

}  // namespace
