// A second process for the event tests: runs the steps named on its command line on one named
// event and prints one line per step, so a test can watch its progress.
//   event_probe NAME create|set|reset|close|hold|wait:MS ...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/wide_string.h"
#include "win_event.h"
#include "win_kernel.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::u16string name = device::WideFromUtf8(argv[1]);
    HANDLE event = 0;
    for (int i = 2; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "create") {
            event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
            std::printf("%s\n", event == 0                               ? "failed"
                                : GetLastError() == ERROR_ALREADY_EXISTS ? "existing"
                                                                         : "new");
        } else if (step == "set") {
            std::printf("%s\n", SetEvent(event) ? "set" : "failed");
        } else if (step == "close") {
            std::printf("%s\n", CloseHandle(event) ? "closed" : "failed");
        } else if (step == "hold") {
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;) pause();
        } else if (step.rfind("wait:", 0) == 0) {
            DWORD result = WaitForSingleObject(event, static_cast<DWORD>(std::atoi(&step[5])));
            std::printf("%s\n", result == WAIT_OBJECT_0  ? "signalled"
                                : result == WAIT_TIMEOUT ? "timeout"
                                                         : "failed");
        } else {
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
