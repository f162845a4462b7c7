/*
 * Checks how device paths become Linux paths and how the file calls answer paths they cannot use.
 * A path that starts with a backslash is put below the directory in DEVICE_ROOT, and other paths
 * only have their backslashes turned. A refused path gives no value and leaves its reason in the
 * last error, which the file calls pass on along with their own failure value. DEVICE_ROOT belongs
 * to the whole process, so the tests that set it also unset it at their end.
 */
#include "files/device_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "win_change_notify.h"
#include "win_files.h"

namespace {

TEST(DevicePath, MapsDevicePathsUnderTheRoot) {
    setenv("DEVICE_ROOT", "/srv/dev/", 1);
    struct Case {
        std::u16string device;
        std::string linux;
    } cases[] = {
        {u"\\Hard Disk\\ORVANE\\OrvLm40xxRemoteControl.log",
         "/srv/dev/Hard Disk/ORVANE/OrvLm40xxRemoteControl.log"},
        {u"\\", "/srv/dev/"},
        {u"music\\a.mp3", "music/a.mp3"},
        {u"/home/user/a b.mp3", "/home/user/a b.mp3"},
        {u"relative.wav", "relative.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linux);
        EXPECT_EQ(device::LinuxPathFromDevicePath(c.device).value_or("<none>"), c.linux);
    }
    unsetenv("DEVICE_ROOT");
}

// A root given with trailing slashes, or the file system's root itself, puts no double slash
// into a path below it; the runtime's default endpoint is put together the same way.
TEST(DevicePath, TheRootLosesItsTrailingSlashes) {
    struct Case {
        const char* root;
        const char* prefix;
    } cases[] = {{"/srv/dev", "/srv/dev"}, {"/srv/dev//", "/srv/dev"}, {"/", ""}, {"//", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        setenv("DEVICE_ROOT", c.root, 1);
        EXPECT_EQ(device::DeviceRootPrefix(), c.prefix);
        // With the root "/" the prefix is empty and the result is /Hard Disk/x, with its single
        // leading slash coming from the device path.
        EXPECT_EQ(device::LinuxPathFromDevicePath(u"\\Hard Disk\\x").value_or("<none>"),
                  std::string(c.prefix) + "/Hard Disk/x");
    }
    unsetenv("DEVICE_ROOT");
}

TEST(DevicePath, RefusesEmptyAndOverlongPaths) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(device::LinuxPathFromDevicePath(u""));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // 259 characters and a terminator fill the 260 of MAX_PATH, so this is the longest path
    // accepted and one more is refused.
    EXPECT_TRUE(device::LinuxPathFromDevicePath(std::u16string(259, u'a')));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(device::LinuxPathFromDevicePath(std::u16string(260, u'a')));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

// The file calls refuse such a path with the same codes.
TEST(DevicePath, TheFileCallsRefuseEmptyAndOverlongPaths) {
    // A named string, because the table keeps only a pointer into it.
    const std::u16string overlong(260, u'a');
    struct Case {
        const char16_t* path;
        DWORD error;
    } cases[] = {{u"", ERROR_PATH_NOT_FOUND}, {overlong.c_str(), ERROR_FILENAME_EXCED_RANGE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        // The marker is set again before each call, or the code left by the call before would
        // satisfy the check.
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(FindFirstChangeNotificationW(c.path, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(FileAttributes, TellsFilesDirectoriesAndMissingNames) {
    // Compared for equality, so the directory attribute has to be the only one set.
    EXPECT_EQ(GetFileAttributesW(u"/"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(GetFileAttributesW(u"/etc/passwd"), INVALID_FILE_ATTRIBUTES);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileAttributesW(u"/no/such/file"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
