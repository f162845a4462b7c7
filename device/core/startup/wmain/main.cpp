// The process entry of a wide-character program: the argument vector in UTF-16, then wmain.
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "standard_streams.h"
#include "support/own_program.h"
#include "support/trace.h"
#include "support/wide_string.h"
#include "wmain_entry.h"

int main(int argc, char** argv) {
    device::KeepStandardStreams();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::optional<std::string> ownPath = device::OwnProgramPath();
    if (!ownPath) {
        device::Trace("startup", "own path not available; ending with %d",
                      device::kStartupNoOwnPath);
        return device::kStartupNoOwnPath;
    }
    // Kept until the process ends, as the vector's owner would on the device.
    static std::vector<std::u16string> arguments;
    static std::unique_ptr<WCHAR*[]> vector;
    try {
        arguments.push_back(device::WideFromUtf8(*ownPath));
        for (int i = 1; i < argc; ++i) {
            arguments.push_back(device::WideFromUtf8(argv[i]));
            device::RemoveQuotes(&arguments.back());
        }
        vector = std::make_unique<WCHAR*[]>(arguments.size() + 1);
    } catch (const std::bad_alloc&) {
        return device::kStartupNoArgumentVector;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) vector[i] = arguments[i].data();
    vector[arguments.size()] = nullptr;
    int status = wmain(static_cast<int>(arguments.size()), vector.get());
    return device::StatusAfterOutput(status);
}
