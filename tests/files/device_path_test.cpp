#include "files/device_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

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

TEST(DevicePath, RefusesEmptyAndOverlongPaths) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(device::LinuxPathFromDevicePath(u""));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(device::LinuxPathFromDevicePath(std::u16string(259, u'a')));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(device::LinuxPathFromDevicePath(std::u16string(260, u'a')));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(FileAttributes, TellsFilesDirectoriesAndMissingNames) {
    EXPECT_EQ(GetFileAttributesW(u"/"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(GetFileAttributesW(u"/etc/passwd"), INVALID_FILE_ATTRIBUTES);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileAttributesW(u"/no/such/file"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
