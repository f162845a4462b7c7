/*
 * Carries out a reset request and refuses other power states. The checks come first: no state
 * name, the reset state, a valid DEVICE_POWER. Then sync() runs, and one backend takes the
 * request: a line in a record file, the logind module or reboot(). Failures set the last error
 * after their trace line, so that tracing cannot replace the code the caller reads.
 */
#include <fcntl.h>
#include <sys/reboot.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/result.h"
#include "kernel/unique_fd.h"
#include "logind_module.h"
#include "power_backend.h"
#include "support/error_map.h"
#include "support/trace.h"
#include "win_power.h"

namespace {

// The low 16 bits take no part in the comparison with POWER_STATE_RESET, but they still appear in
// the trace and in the record.
constexpr DWORD kStateMask = 0xFFFF0000u;

// Appends the request as one line, on storage before the call returns.
device::Result<void> RecordReset(const std::string& file, DWORD stateFlags, DWORD options) {
    // With eight hex digits for both values the line is 42 characters and a terminator, so it is
    // not cut and length is the number of bytes to write.
    char line[64];
    int length = std::snprintf(line, sizeof line, "reset flags=0x%08x options=0x%x\n",
                               static_cast<unsigned>(stateFlags), static_cast<unsigned>(options));
    // O_APPEND puts the line behind earlier records, and O_CREAT makes the file at the first one.
    device::UniqueFd fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) return device::Failure::FromErrno(errno);
    ssize_t written = write(fd.get(), line, static_cast<size_t>(length));
    // A short write sets no errno, so it is reported as a full disk.
    if (written != length) return device::Failure::FromErrno(written < 0 ? errno : ENOSPC);
    // A record that is no file (a pipe to a reader) has no storage to reach: EINVAL.
    if (fsync(fd.get()) != 0 && errno != EINVAL) return device::Failure::FromErrno(errno);
    return {};
}

}  // namespace

BOOL SetSystemPowerState(LPCWSTR name, DWORD stateFlags, DWORD options) {
    const char* setting = std::getenv("DEVICE_POWER");
    // An empty name counts as no name, like null.
    if (name != nullptr && *name != u'\0') {
        device::Trace("power", "SetSystemPowerState named state refused (not supported)");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if ((stateFlags & kStateMask) != POWER_STATE_RESET) {
        device::Trace("power",
                      "SetSystemPowerState flags=0x%08x options=0x%x refused: only the reset is "
                      "supported",
                      static_cast<unsigned>(stateFlags), static_cast<unsigned>(options));
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    device::PowerBackend backend = device::ParsePowerBackend(setting);
    // An unset variable parses as Reboot, so setting is not null here and can be traced as a
    // string.
    if (backend.kind == device::PowerBackend::Kind::Invalid) {
        device::Trace("power",
                      "SetSystemPowerState flags=0x%08x options=0x%x refused: DEVICE_POWER=%s is "
                      "none of \"reboot\", \"logind\" and \"record:FILE\"",
                      static_cast<unsigned>(stateFlags), static_cast<unsigned>(options), setting);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // reboot() does not write out cached file data itself, so whatever is unwritten at that point
    // would be lost. Refused requests have returned by now and cost no sync; the record backend
    // goes through it like the others.
    sync();
    if (backend.kind == device::PowerBackend::Kind::Record) {
        device::Result<void> recorded = RecordReset(backend.recordFile, stateFlags, options);
        device::Trace("power", "SetSystemPowerState flags=0x%08x options=0x%x record:%s -> %s",
                      static_cast<unsigned>(stateFlags), static_cast<unsigned>(options),
                      backend.recordFile.c_str(), recorded ? "recorded" : "failed");
        if (!recorded) {
            device::SetLastErrorFrom(recorded);
            return FALSE;
        }
        return TRUE;
    }
    if (backend.kind == device::PowerBackend::Kind::Logind) {
        char detail[512];
        // May block for up to kLogindBoundMs. On success detail is traced too, so the backend has
        // to fill it in both cases.
        DWORD error = device::RebootThroughLogind(detail, sizeof detail);
        if (error != ERROR_SUCCESS) {
            device::Trace("power",
                          "SetSystemPowerState flags=0x%08x options=0x%x logind -> failed, "
                          "error %u: %s",
                          static_cast<unsigned>(stateFlags), static_cast<unsigned>(options),
                          static_cast<unsigned>(error), detail);
            SetLastError(error);
            return FALSE;
        }
        device::Trace("power", "SetSystemPowerState flags=0x%08x options=0x%x logind -> %s",
                      static_cast<unsigned>(stateFlags), static_cast<unsigned>(options), detail);
        // The system is now shutting down in order and will end this process with the rest.
        return TRUE;
    }
    device::Trace("power", "SetSystemPowerState flags=0x%08x options=0x%x reboot",
                  static_cast<unsigned>(stateFlags), static_cast<unsigned>(options));
    // Restarts the machine at once, without stopping services or ending processes in order, and
    // needs CAP_SYS_BOOT. A successful call does not return, so the lines below handle failure
    // alone.
    reboot(RB_AUTOBOOT);
    // Saved first because the trace call may change errno.
    int rebootErrno = errno;
    device::Trace("power", "SetSystemPowerState reboot failed: errno %d", rebootErrno);
    device::SetLastErrorFromErrno(rebootErrno);
    return FALSE;
}
