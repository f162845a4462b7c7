// The stop event's name and the named event behind any name: a reference id from the input
// makes "MelorinStop<id>", whose digits read back as the id; the rest of the input, as UTF-16
// code units, names an event that is created, signalled, taken once (auto-reset) and closed.
// The name's file in the event place must keep every byte of the name recoverable and contain
// no separator, and nothing but the place's lock file may be left once the event is closed.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kernel/named_event.h"
#include "melorin.h"
#include "support/wide_string.h"
#include "win_event.h"
#include "win_kernel.h"

namespace {

std::string Unescaped(const std::string& file) {
    std::string bytes;
    for (std::size_t i = 2; i < file.size(); ++i) {
        if (file[i] == '%' && i + 2 < file.size()) {
            bytes += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += file[i];
        }
    }
    return bytes;
}

// The entries of the event place other than its lock file.
int LeftInPlace() {
    std::string place = device::EventDirectory().value();
    FUZZ_CHECK(!place.empty());
    DIR* directory = opendir(place.c_str());
    FUZZ_CHECK(directory != nullptr);
    int count = 0;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != ".lock") ++count;
    }
    closedir(directory);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string runtime = fuzz::ScratchDirectory() + "/runtime";
    FUZZ_CHECK(mkdir(runtime.c_str(), 0700) == 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto referenceId = input.ConsumeIntegral<std::int32_t>();
    WCHAR stopName[kStopEventNameLength];
    FormatStopEventName(stopName, referenceId);
    std::u16string stop(stopName);
    FUZZ_CHECK(stop.starts_with(u"MelorinStop"));
    FUZZ_CHECK(ReadNumber(stopName + 11) == referenceId);

    std::u16string name;
    while (input.remaining_bytes() >= 2) {
        auto unit = input.ConsumeIntegral<std::uint16_t>();
        if (unit == 0) break;
        name.push_back(static_cast<char16_t>(unit));
    }
    if (name.empty()) name = stop;
    std::string file = device::EventFileName(name);
    FUZZ_CHECK(file.starts_with("e-"));
    FUZZ_CHECK(file.find('/') == std::string::npos && file.find('\0') == std::string::npos);
    FUZZ_CHECK(Unescaped(file) == device::Utf8FromWide(name));

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    if (event == 0) {
        // Only a name too long for a file name is refused.
        FUZZ_CHECK(file.size() > 255);
        FUZZ_CHECK(GetLastError() != ERROR_SUCCESS);
        return 0;
    }
    FUZZ_CHECK(WaitForSingleObject(event, 0) == WAIT_TIMEOUT);
    FUZZ_CHECK(SetEvent(event));
    FUZZ_CHECK(WaitForSingleObject(event, 0) == WAIT_OBJECT_0);
    FUZZ_CHECK(WaitForSingleObject(event, 0) == WAIT_TIMEOUT);
    FUZZ_CHECK(CloseHandle(event));
    FUZZ_CHECK(LeftInPlace() == 0);
    return 0;
}
