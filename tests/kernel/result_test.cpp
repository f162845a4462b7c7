// The layer's result type: a helper's failure reaches the last error only where the platform
// function sets it, with the code of the one errno table.
#include "kernel/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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

}  // namespace
