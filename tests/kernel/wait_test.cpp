/*
 * Checks the wait calls with a small kernel object made for the purpose, so that no real event or
 * thread is involved. The tests put the object in the handle table, signal it through its eventfd
 * and wait on the handle. A wait has to report the right index, use up the signal, wake for
 * another thread, pass on the object's error and respect its timeout.
 */
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "kernel/handle_table.h"
#include "win_kernel.h"

namespace {

// An auto-reset object over an eventfd, to exercise the wait machinery on its own.
class CountingObject : public device::KernelObject {
  public:
    // The counter starts at zero, which means not signalled. EFD_NONBLOCK makes a read of a zero
    // counter fail at once instead of blocking inside TryAcquire.
    CountingObject() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CountingObject() override { close(fd_); }
    void Signal() {
        std::uint64_t one = 1;
        ASSERT_EQ(write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }
    int PollFd() const override { return fd_; }
    // Reading an eventfd returns the counter and sets it back to zero, so one success uses up all
    // signals so far: after two calls of Signal the read gets 2 and the next attempt finds
    // nothing.
    device::Result<bool> TryAcquire() override {
        if (fail) return device::Failure(ERROR_IO_DEVICE);
        std::uint64_t value = 0;
        return read(fd_, &value, sizeof value) == sizeof value;
    }
    const char* Kind() const override { return "counting"; }
    // Makes TryAcquire report an error, to stand for a broken object.
    std::atomic<bool> fail{false};

  private:
    int fd_;
};

TEST(Wait, ReportsTheFirstSignalledObjectAndConsumesIt) {
    auto first = std::make_shared<CountingObject>();
    auto second = std::make_shared<CountingObject>();
    HANDLE handles[] = {device::InsertObject(first), device::InsertObject(second)};
    second->Signal();
    // Only the second object is signalled, so the result carries index 1. The same wait then times
    // out because the signal has been used up.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(handles[0]));
    EXPECT_TRUE(CloseHandle(handles[1]));
}

TEST(Wait, WakesWhenAnotherThreadSignals) {
    auto object = std::make_shared<CountingObject>();
    HANDLE handle = device::InsertObject(object);
    // Signals after 50 ms, so that the wait below has normally begun by then.
    std::thread signaller([&] {
        Sleep(50);
        object->Signal();
    });
    EXPECT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    signaller.join();
    CloseHandle(handle);
}

TEST(Wait, ErrorsComeThroughTheLastError) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(WaitForSingleObject(0x12345678, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    auto object = std::make_shared<CountingObject>();
    HANDLE handle = device::InsertObject(object);
    object->fail = true;
    SetLastError(0xDEADBEEF);
    // The object is never signalled; the wait can only return because the failure of TryAcquire
    // ends it, even with INFINITE.
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);

    SetLastError(0xDEADBEEF);
    // The first close succeeds and the second meets a handle that is gone, which makes the whole
    // expression false and sets the error checked below.
    EXPECT_FALSE(CloseHandle(handle) && CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Wait, TimesOutAfterTheGivenTime) {
    auto object = std::make_shared<CountingObject>();
    HANDLE handle = device::InsertObject(object);
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(handle, 100), WAIT_TIMEOUT);
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x60 gives
    // 112.
    EXPECT_GE(GetTickCount() - start, 100u);
    CloseHandle(handle);
}

}  // namespace
