// The shell's process-wide state.
#include <algorithm>
#include <iterator>

#include "fixed_locations.h"
#include "shell.h"

HINSTANCE ModuleHandle = 0;
NOTIFYICONDATAW TrayIconRecord = {};
WCHAR WatchDirectoryBuffer[256] = {};
HANDLE WatcherThread = 0;

namespace {

static_assert(std::size(kWatchedDirectory) <= std::size(WatchDirectoryBuffer));

// The buffer holds the watched directory from load time on; the text is the remote service's
// fixed location.
const bool watchDirectoryFilled = [] {
    std::copy(std::begin(kWatchedDirectory), std::end(kWatchedDirectory), WatchDirectoryBuffer);
    return true;
}();

}  // namespace
