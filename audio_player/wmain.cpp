// wmain: the command line, its validation, and either a stop request or a playback.
#include <cstdio>

#include "melorin.h"
#include "wide_stdio.h"
#include "win_com.h"
#include "win_event.h"
#include "win_files.h"
#include "win_kernel.h"

namespace {

constexpr DWORD kErrorPauseMilliseconds = 2000;
constexpr DWORD kComFailurePauseMilliseconds = 1000;

// Prints the message (when there is one) and the hint, pauses so a person can read them, and
// gives the status of every error.
int ErrorExit(const char* message) {
    if (message != nullptr) std::fputs(message, stdout);
    std::fputs("Call Melorin without parameters to see how to use the program\r\n", stdout);
    std::fflush(stdout);
    Sleep(kErrorPauseMilliseconds);
    return 1;
}

// Player and stopper make the event the same way, so that either one may be its creator.
HANDLE CreateStopEvent(LPCWSTR eventName) {
    return CreateEventW(nullptr, FALSE, FALSE, eventName);  // auto-reset, not signalled
}

int SendStopRequest(LPCWSTR eventName) {
    HANDLE stopEvent = CreateStopEvent(eventName);
    if (stopEvent == 0) return ErrorExit("Internal error: Could not create event\r\n");
    SetEvent(stopEvent);
    CloseHandle(stopEvent);
    return 0;
}

int Play(const MelorinOptions& options, LPCWSTR eventName) {
    LONG volumeLevel = 0;
    LONG balanceLevel = 0;
    if (const char* error = CheckLevels(options, &volumeLevel, &balanceLevel)) {
        return ErrorExit(error);
    }
    if (GetFileAttributesW(options.fileName) == INVALID_FILE_ATTRIBUTES) {
        return ErrorExit("Error: File not found\r\n");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fputs("Internal error: CoInitialize Failed!\r\n", stdout);
        std::fflush(stdout);
        Sleep(kComFailurePauseMilliseconds);
        return ErrorExit(nullptr);
    }
    // If the event cannot be made, the playback's first wait fails and ends it.
    HANDLE stopEvent = CreateStopEvent(eventName);
    if (options.videoRequested) {
        std::fputs("Error: Video playback is not implemented yet.\r\n", stdout);
        CloseHandle(stopEvent);
        CoUninitialize();
        return ErrorExit(nullptr);
    }
    bool played =
        PlayAudioFile(options.fileName, stopEvent, options.endless, volumeLevel, balanceLevel);
    CloseHandle(stopEvent);
    CoUninitialize();
    // A playback that never started is a failure, whatever the message printed about it.
    return played ? 0 : 1;
}

}  // namespace

int wmain(int argc, WCHAR* argv[]) {
    if (argc < 2) {
        PrintHelp();
        std::fflush(stdout);
        Sleep(kErrorPauseMilliseconds);
        return 1;
    }
    MelorinOptions options;
    if (int bad = ScanOptions(argc, argv, &options); bad != 0) {
        wprintf(TEXT("Error: Parameter '%s' unknown, incomplete or conflicting with previous ")
                    TEXT("parameters\r\n"),
                argv[bad]);
        return ErrorExit(nullptr);
    }
    WCHAR eventName[kStopEventNameLength];
    FormatStopEventName(eventName, options.referenceId);
    if (!options.audioRequested && !options.videoRequested) return SendStopRequest(eventName);
    return Play(options, eventName);
}
