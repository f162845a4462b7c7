// The owned descriptor: each descriptor is closed exactly once, by its last owner.
#include "kernel/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A fresh descriptor (the read end of a pipe whose write end is closed at once).
int FreshFd() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    close(ends[1]);
    return ends[0];
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndNothingItGaveUp) {
    int first = FreshFd();
    ASSERT_GE(first, 0);
    {
        device::UniqueFd owner(first);
        device::UniqueFd moved(std::move(owner));
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(moved.get(), first);
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first)) << "the last owner closes it";

    int kept = FreshFd();
    ASSERT_GE(kept, 0);
    {
        device::UniqueFd owner(kept);
        EXPECT_EQ(owner.release(), kept);
    }
    EXPECT_TRUE(IsOpen(kept)) << "a released descriptor is the caller's";

    int replaced = FreshFd();
    ASSERT_GE(replaced, 0);
    device::UniqueFd owner(replaced);
    owner.reset(kept);
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_TRUE(IsOpen(kept));
    device::UniqueFd other;
    other = std::move(owner);
    EXPECT_TRUE(IsOpen(kept));
    other.reset();
    EXPECT_FALSE(IsOpen(kept));
}

}  // namespace
