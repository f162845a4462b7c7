// The device's reset on Win32: only recorded. DEVICE_POWER=record:FILE appends the line the
// Linux layer's record backend writes, flushed to storage before the call returns; every other
// setting is refused, so that a run under Wine or on a desktop never restarts the machine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "win_power.h"

namespace {

constexpr DWORD kStateMask = 0xFFFF0000u;

BOOL RecordReset(const std::string& file, DWORD stateFlags, DWORD options) {
    char line[64];
    int length = std::snprintf(line, sizeof line, "reset flags=0x%08x options=0x%x\n",
                               static_cast<unsigned>(stateFlags), static_cast<unsigned>(options));
    HANDLE record = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    BOOL done = WriteFile(record, line, static_cast<DWORD>(length), &written, nullptr) &&
                written == static_cast<DWORD>(length) && FlushFileBuffers(record);
    DWORD error = GetLastError();
    CloseHandle(record);
    if (!done) SetLastError(error != ERROR_SUCCESS ? error : ERROR_DISK_FULL);
    return done;
}

}  // namespace

BOOL SetSystemPowerState(LPCWSTR name, DWORD stateFlags, DWORD options) {
    if ((name != nullptr && *name != 0) || (stateFlags & kStateMask) != POWER_STATE_RESET) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const char* setting = std::getenv("DEVICE_POWER");
    constexpr std::string_view kRecord = "record:";
    if (setting == nullptr || !std::string_view(setting).starts_with(kRecord) ||
        std::string_view(setting).size() == kRecord.size()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return RecordReset(std::string(setting + kRecord.size()), stateFlags, options);
}

void SyncStorage() {}
