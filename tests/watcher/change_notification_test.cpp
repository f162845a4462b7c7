#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "file_holders.h"
#include "support/wide_string.h"
#include "watcher_support.h"
#include "win_change_notify.h"
#include "win_files.h"
#include "win_kernel.h"

namespace {

using orv_test::RunShell;

class ChangeNotification : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(watched_ / "sub");
        std::ofstream(watched_ / "cmd") << "old";
        std::ofstream(outside_) << "written elsewhere";
        handle_ = Open(watched_);
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    }
    void TearDown() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(FindCloseChangeNotification(handle_));
        }
    }
    static HANDLE Open(const std::filesystem::path& directory) {
        return FindFirstChangeNotificationW(device::WideFromUtf8(directory.string()).c_str(), FALSE,
                                            FILE_NOTIFY_CHANGE_LAST_WRITE);
    }
    DWORD Wait(DWORD milliseconds) {
        return WaitForMultipleObjects(1, &handle_, FALSE, milliseconds);
    }

    orv_test::TempDir temp_;
    std::filesystem::path watched_ = temp_.path() / "watched";
    std::filesystem::path outside_ = temp_.path() / "outside.txt";
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_F(ChangeNotification, EachFinishedWriteIsOneReport) {
    const char* writers[] = {
        "printf restartsl > cmd",
        "printf x >> cmd",
        "cp ../outside.txt cmd",
        "cp ../outside.txt other",
        "touch cmd",
        "touch new-file",
        ": > made-empty",         // a new file, even an empty one
        "sed -i s/old/new/ cmd",  // an edit saved through a temporary file and a rename
        "cp ../outside.txt ../staged && mv ../staged cmd",
        "python3 -c \"open('cmd','w').write('x')\"",
    };
    for (const char* writer : writers) {
        SCOPED_TRACE(writer);
        ASSERT_EQ(RunShell(watched_, writer), 0);
        EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);
        EXPECT_TRUE(FindNextChangeNotification(handle_));
        // The one wait took every event of the finished writer.
        EXPECT_EQ(Wait(100), WAIT_TIMEOUT);
    }
}

TEST_F(ChangeNotification, ReadsSubdirectoriesAndOtherChangesAreNotReported) {
    const char* quiet[] = {
        // an existing file opened for writing and closed unwritten, as a refused open does
        "python3 -c \"open('cmd','a').close()\"",
        "cat cmd > /dev/null",
        "printf x > sub/inner",
        "mkdir made && rmdir made",
        "rm cmd",
        "mv ../outside.txt sub/moved",
    };
    for (const char* command : quiet) {
        SCOPED_TRACE(command);
        ASSERT_EQ(RunShell(watched_, command), 0);
        EXPECT_EQ(Wait(300), WAIT_TIMEOUT);
    }
}

// The processor's reset of a file that a reader holds fails; had that open touched the file
// for writing, the watcher would take its own failed attempt for an outside change.
TEST_F(ChangeNotification, AWriteOpenRefusedForSharingIsNoChange) {
    const std::string cmd = (watched_ / "cmd").string();
    orv_test::FileHolder reader("exec sleep 30 <" + orv_test::ShellQuoted(cmd), cmd);
    ASSERT_TRUE(reader.Start());
    const DWORD modes[] = {CREATE_ALWAYS, OPEN_ALWAYS, OPEN_EXISTING};
    for (DWORD mode : modes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(
            CreateFileW(device::WideFromUtf8(cmd).c_str(), GENERIC_WRITE, 0, nullptr, mode, 0, 0),
            INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(Wait(0), WAIT_TIMEOUT);
    }
    reader.Stop();
    HANDLE writer = CreateFileW(device::WideFromUtf8(cmd).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, 0);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);
}

TEST_F(ChangeNotification, AChangeBeforeTheReArmSatisfiesTheNextWaitAtOnce) {
    ASSERT_EQ(RunShell(watched_, "printf a > cmd"), 0);
    ASSERT_EQ(Wait(10000), WAIT_OBJECT_0);
    // Written after the report and before the re-arm, as the processor's own reset is.
    ASSERT_EQ(RunShell(watched_, "printf standby > cmd"), 0);
    ASSERT_TRUE(FindNextChangeNotification(handle_));
    EXPECT_EQ(Wait(0), WAIT_OBJECT_0);
    ASSERT_TRUE(FindNextChangeNotification(handle_));
    EXPECT_EQ(Wait(0), WAIT_TIMEOUT);
}

TEST_F(ChangeNotification, WakesAWaiterInAnotherThread) {
    std::atomic<DWORD> result{WAIT_TIMEOUT - 1};
    std::thread waiter([&] { result = Wait(30000); });
    EXPECT_EQ(RunShell(watched_, "printf x > cmd"), 0);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

// Also while the kernel's queue is full: the events that would say so are then dropped with
// the others, and the failure is still seen once the overflow is read.
TEST_F(ChangeNotification, TheDirectoryGoneIsAFailure) {
    std::size_t limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    struct Case {
        const char* what;
        const char* command;
        bool duringAnOverflow;
    } cases[] = {
        {"deleted", "rm -rf watched", false},
        {"moved away", "mv watched gone", false},
        {"deleted during an overflow", "rm -rf watched", true},
        {"moved away during an overflow", "mv watched gone", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(temp_.path() / "gone");
        std::filesystem::create_directories(watched_);
        EXPECT_TRUE(FindCloseChangeNotification(handle_));
        handle_ = Open(watched_);
        ASSERT_NE(handle_, INVALID_HANDLE_VALUE);
        for (std::size_t i = 0; c.duringAnOverflow && i < limit + 2000; ++i) {
            std::ofstream((watched_ / ("flood-" + std::to_string(i))).string()) << "x";
        }

        ASSERT_EQ(RunShell(temp_.path(), c.command), 0);
        SetLastError(0xDEADBEEF);
        if (c.duringAnOverflow) {
            EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);  // the changes seen before
        } else {
            EXPECT_EQ(Wait(10000), WAIT_FAILED);
            EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
        }
        SetLastError(0xDEADBEEF);
        EXPECT_FALSE(FindNextChangeNotification(handle_));
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    }
}

// Ends of the directory that bring no event of its own: the path names another directory, or
// none, after a parent was renamed or deleted and made again.
TEST(ChangeNotificationPath, AParentRenamedOrMadeAgainIsAFailure) {
    const char* commands[] = {
        "mv outer outer.old && mkdir -p outer/watched",
        "mv outer outer.old",
        "mv outer/watched outer.old && rm -rf outer && mkdir -p outer/watched",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        orv_test::TempDir temp;
        std::filesystem::create_directories(temp.path() / "outer" / "watched");
        HANDLE handle = FindFirstChangeNotificationW(
            device::WideFromUtf8((temp.path() / "outer" / "watched").string()).c_str(), FALSE,
            FILE_NOTIFY_CHANGE_LAST_WRITE);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        ASSERT_EQ(RunShell(temp.path(), command), 0);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(WaitForMultipleObjects(1, &handle, FALSE, 10000), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
        EXPECT_FALSE(FindNextChangeNotification(handle));
        EXPECT_TRUE(FindCloseChangeNotification(handle));
    }
}

// Storage mounted over the directory or over a parent, in a child process with a mount
// namespace of its own (needs root). The child's exit status: 0 as expected, 77 no namespace.
int WaitAfterAMountInAChild(const std::filesystem::path& watched,
                            const std::filesystem::path& mountPoint, DWORD expectedError) {
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(77);
        }
        // Opened in the namespace, so that it watches this namespace's mount table.
        HANDLE handle = FindFirstChangeNotificationW(device::WideFromUtf8(watched.string()).c_str(),
                                                     FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
        if (handle == INVALID_HANDLE_VALUE) _exit(2);
        if (mount("orvlm-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
        DWORD waited = WaitForMultipleObjects(1, &handle, FALSE, 10000);
        DWORD error = GetLastError();
        std::fprintf(stderr, "wait 0x%x error %u\n", waited, error);
        _exit(waited == WAIT_FAILED && error == expectedError ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ChangeNotificationPath, StorageMountedOverItOrAParentIsAFailure) {
    if (geteuid() != 0) GTEST_SKIP() << "mounts need root";
    orv_test::TempDir temp;
    std::filesystem::path watched = temp.path() / "outer" / "watched";
    std::filesystem::create_directories(watched);
    int overIt = WaitAfterAMountInAChild(watched, watched, ERROR_NOT_READY);
    if (overIt == 77) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(overIt, 0);
    EXPECT_EQ(WaitAfterAMountInAChild(watched, temp.path() / "outer", ERROR_PATH_NOT_FOUND), 0);
}

TEST_F(ChangeNotification, AWriteJustBeforeTheDirectoryGoesIsReportedFirst) {
    ASSERT_EQ(RunShell(temp_.path(), "printf x > watched/cmd && rm -rf watched"), 0);
    EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(FindNextChangeNotification(handle_));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The kernel's queue holds max_queued_events events (a system-wide setting, left as it is);
// every small file written costs at least two.
TEST_F(ChangeNotification, AnOverflowingQueueIsAChangeAndTheWatchGoesOn) {
    std::size_t limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    for (std::size_t i = 0; i < limit + 2000; ++i) {
        const std::string name = (watched_ / ("flood-" + std::to_string(i))).string();
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "x", 1), 1);
        close(fd);
    }
    EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);
    DWORD origin = CHANGE_ORIGIN_NONE;
    EXPECT_TRUE(GetChangeNotificationOrigin(handle_, &origin));
    EXPECT_EQ(origin, CHANGE_ORIGIN_ELSEWHERE);
    ASSERT_TRUE(FindNextChangeNotification(handle_)) << "error " << GetLastError();
    EXPECT_EQ(Wait(0), WAIT_TIMEOUT);  // the overflow was the last thing queued
    ASSERT_EQ(RunShell(watched_, "printf later > cmd"), 0);
    EXPECT_EQ(Wait(10000), WAIT_OBJECT_0);
    EXPECT_TRUE(FindNextChangeNotification(handle_));
}

// A write whose events an overflow dropped is still a write when its file closes after the
// overflow's report, up to the re-arm after the next report, whether the overflow was read by a
// wait or by a re-arm; from then on a close without a write is no change again.
TEST_F(ChangeNotification, AfterAnOverflowACloseIsAWriteUntilTheReArmAfterTheNextReport) {
    const std::string cmd = (watched_ / "cmd").string();
    std::size_t limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    for (bool readByReArm : {false, true}) {
        SCOPED_TRACE(readByReArm ? "overflow read by a re-arm" : "overflow read by a wait");
        if (readByReArm) {
            ASSERT_EQ(RunShell(watched_, "printf x > other"), 0);
            ASSERT_EQ(Wait(10000), WAIT_OBJECT_0);
        }
        int held = open(cmd.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        for (std::size_t i = 0; i < limit + 2000; ++i) {
            const std::string name = (watched_ / ("flood-" + std::to_string(i))).string();
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "x", 1), 1);
            close(fd);
        }
        ASSERT_EQ(write(held, "restartsl", 9), 9);  // its MODIFY is dropped with the queue full
        if (readByReArm) {
            ASSERT_TRUE(FindNextChangeNotification(handle_));
        }
        ASSERT_EQ(Wait(10000), WAIT_OBJECT_0);  // the overflow's report
        close(held);
        ASSERT_TRUE(FindNextChangeNotification(handle_));
        EXPECT_EQ(Wait(10000), WAIT_OBJECT_0) << "the held file's close after the overflow";
        ASSERT_TRUE(FindNextChangeNotification(handle_));
        ASSERT_EQ(RunShell(watched_, "python3 -c \"open('cmd','a').close()\""), 0);
        EXPECT_EQ(Wait(300), WAIT_TIMEOUT) << "a close without a write, after that re-arm";
        ASSERT_TRUE(FindNextChangeNotification(handle_));
    }
}

// A report made only of this process's own writes says so; another party's write in the same
// report, also to the same file right after, makes it another party's.
TEST_F(ChangeNotification, AReportTellsWhetherOnlyThisProcessWrote) {
    const std::string cmd = (watched_ / "cmd").string();
    auto writeOwn = [&] {
        HANDLE file = CreateFileW(device::WideFromUtf8(cmd).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, 0);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "standby", 7, &written, nullptr));
        CloseHandle(file);
    };
    struct Case {
        const char* what;
        bool own;
        const char* outside;  // a shell command after the own write, or null
        DWORD origin;
    } cases[] = {
        {"own write", true, nullptr, CHANGE_ORIGIN_THIS_PROCESS},
        {"then the same file written outside", true, "printf restartce > cmd",
         CHANGE_ORIGIN_ELSEWHERE},
        {"then another file written outside", true, "printf x > other", CHANGE_ORIGIN_ELSEWHERE},
        {"then the file only read outside", true, "cat cmd > /dev/null",
         CHANGE_ORIGIN_THIS_PROCESS},
        {"outside write alone", false, "printf x > cmd", CHANGE_ORIGIN_ELSEWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.own) writeOwn();
        if (c.outside != nullptr) {
            ASSERT_EQ(RunShell(watched_, c.outside), 0);
        }
        ASSERT_EQ(Wait(10000), WAIT_OBJECT_0);
        DWORD origin = CHANGE_ORIGIN_NONE;
        EXPECT_TRUE(GetChangeNotificationOrigin(handle_, &origin));
        EXPECT_EQ(origin, c.origin);
        ASSERT_TRUE(FindNextChangeNotification(handle_));
        EXPECT_EQ(Wait(100), WAIT_TIMEOUT);
    }
    SetLastError(0xDEADBEEF);
    DWORD origin = 0;
    EXPECT_FALSE(GetChangeNotificationOrigin(0x1234, &origin));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ChangeNotificationOpen, RefusesWhatItCannotWatch) {
    orv_test::TempDir temp;
    std::ofstream(temp.path() / "file") << "x";
    const std::u16string missing = device::WideFromUtf8((temp.path() / "missing").string());
    const std::u16string file = device::WideFromUtf8((temp.path() / "file").string());
    const std::u16string directory = device::WideFromUtf8(temp.path().string());
    struct Case {
        const char* what;
        const char16_t* path;
        BOOL subtree;
        DWORD filter;
        DWORD error;
    } cases[] = {
        {"missing directory", missing.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE,
         ERROR_FILE_NOT_FOUND},
        {"a file, not a directory", file.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE,
         ERROR_PATH_NOT_FOUND},
        {"subtree", directory.c_str(), TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE, ERROR_NOT_SUPPORTED},
        {"no filter", directory.c_str(), FALSE, 0, ERROR_INVALID_PARAMETER},
        {"unknown filter", directory.c_str(), FALSE, 0x8000, ERROR_INVALID_PARAMETER},
        {"no path", nullptr, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(FindFirstChangeNotificationW(c.path, c.subtree, c.filter), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(FindNextChangeNotification(0x1234));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ChangeNotificationOpen, WatchesADevicePathUnderTheDeviceRoot) {
    orv_test::TempDir root;
    std::filesystem::create_directories(root.path() / "Hard Disk" / "Commands");
    setenv("DEVICE_ROOT", root.path().c_str(), 1);
    HANDLE handle = FindFirstChangeNotificationW(u"\\Hard Disk\\Commands\\", FALSE,
                                                 FILE_NOTIFY_CHANGE_LAST_WRITE);
    unsetenv("DEVICE_ROOT");
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_EQ(RunShell(root.path() / "Hard Disk" / "Commands", "printf x > c"), 0);
    EXPECT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(handle));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(FindCloseChangeNotification(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
