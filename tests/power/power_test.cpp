// The power layer, only ever through its record: backend: no test here may reach a real reset.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_holders.h"
#include "power/power_backend.h"
#include "temp_dir.h"
#include "win_power.h"

namespace {

using orv_test::ReadBytes;

// Each test gets a fresh directory for its record and trace. TearDown clears DEVICE_TRACE but
// leaves DEVICE_POWER naming a record; an unset value would parse as Kind::Reboot, as
// ReadsTheSetting shows.
class PowerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        record_ = dir_ + "/power.record";
        trace_ = dir_ + "/trace";
        ASSERT_EQ(setenv("DEVICE_POWER", ("record:" + record_).c_str(), 1), 0);
        ASSERT_EQ(setenv("DEVICE_TRACE", trace_.c_str(), 1), 0);
    }
    void TearDown() override { unsetenv("DEVICE_TRACE"); }
    // Every request goes through here, which refuses to call without the record: backend.
    BOOL Request(LPCWSTR name, DWORD flags, DWORD options) {
        const char* setting = getenv("DEVICE_POWER");
        EXPECT_NE(setting, nullptr);
        // rfind with position 0 can match at the start and nowhere else, so this is a prefix test.
        // The -1 equals neither TRUE nor FALSE, so the caller's own expectation fails as well.
        if (setting == nullptr || std::string(setting).rfind("record:", 0) != 0) return -1;
        return SetSystemPowerState(name, flags, options);
    }
    // Must stay declared before dir_, whose initializer reads it: members are initialized in
    // declaration order.
    orv_test::TempDir temp_;
    std::string dir_ = temp_.path().string(), record_, trace_;
};

TEST_F(PowerTest, ResetIsRecordedOneLinePerRequestAndTraced) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Request(nullptr, POWER_STATE_RESET, POWER_FORCE), TRUE);
    EXPECT_EQ(Request(u"", POWER_STATE_RESET, 0), TRUE);
    // Both lines are there in request order, so a later request appends to the record instead of
    // replacing it.
    EXPECT_EQ(ReadBytes(record_),
              "reset flags=0x00800000 options=0x1000\n"
              "reset flags=0x00800000 options=0x0\n");
    std::string trace = ReadBytes(trace_);
    EXPECT_NE(trace.find(" power SetSystemPowerState flags=0x00800000 options=0x1000 record:" +
                         record_ + " -> recorded\n"),
              std::string::npos)
        << trace;
}

TEST_F(PowerTest, OtherStatesAndNamedStatesAreNotSupported) {
    struct Case {
        LPCWSTR name;
        DWORD flags;
    };
    // The reset flag has to stand alone: combined with POWER_STATE_OFF it is refused, and so is a
    // plain reset that carries the name "reboot".
    const Case cases[] = {
        {nullptr, POWER_STATE_OFF},
        {nullptr, POWER_STATE_SUSPEND},
        {nullptr, POWER_STATE_ON},
        {nullptr, 0},
        {nullptr, POWER_STATE_RESET | POWER_STATE_OFF},
        {u"reboot", POWER_STATE_RESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
        // Planted anew for each case, or the ERROR_NOT_SUPPORTED left by the case before would
        // satisfy the check below.
        SetLastError(0xdeadbeef);
        EXPECT_EQ(Request(c.name, c.flags, POWER_FORCE), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    }
    EXPECT_FALSE(std::filesystem::exists(record_));
    EXPECT_NE(ReadBytes(trace_).find("refused"), std::string::npos);
}

TEST_F(PowerTest, RecordThatCannotBeWrittenFailsWithTheLastError) {
    // The parent directory does not exist and the backend does not create it, so opening the
    // record fails.
    record_ = dir_ + "/missing/power.record";
    ASSERT_EQ(setenv("DEVICE_POWER", ("record:" + record_).c_str(), 1), 0);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Request(nullptr, POWER_STATE_RESET, POWER_FORCE), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(ReadBytes(trace_).find("-> failed"), std::string::npos);
}

TEST_F(PowerTest, SyncStorageReturnsAndIsTraced) {
    SyncStorage();
    EXPECT_NE(ReadBytes(trace_).find(" power SyncStorage\n"), std::string::npos);
}

TEST(PowerBackend, ReadsTheSetting) {
    using Kind = device::PowerBackend::Kind;
    struct Case {
        const char* value;
        Kind kind;
        const char* file;
    };
    // The match is exact: case counts and a trailing space is not trimmed. After "record:" the
    // rest is the file name, further colons included, so "record:a:b" gives "a:b", while an empty
    // rest is invalid.
    const Case cases[] = {
        {nullptr, Kind::Reboot, ""},         {"", Kind::Reboot, ""},
        {"reboot", Kind::Reboot, ""},        {"record:/x/power.log", Kind::Record, "/x/power.log"},
        {"record:a:b", Kind::Record, "a:b"}, {"record:", Kind::Invalid, ""},
        {"record", Kind::Invalid, ""},       {"Reboot", Kind::Invalid, ""},
        {"reboot ", Kind::Invalid, ""},      {"halt", Kind::Invalid, ""},
        {"logind", Kind::Logind, ""},        {"Logind", Kind::Invalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        device::PowerBackend backend = device::ParsePowerBackend(c.value);
        EXPECT_EQ(backend.kind, c.kind);
        EXPECT_EQ(backend.recordFile, c.file);
    }
}

}  // namespace
