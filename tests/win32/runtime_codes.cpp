// One state change as the tool asks for it, through the runtime library that DEVICE_RUNTIME
// points at an endpoint: prints the three calls' results, "open A address B write C" (C is "-"
// when the address was refused and nothing was written). Built for Linux and for Win32, so the
// two clients' codes can be set side by side.
#include <cstdio>
#include <cstring>

#include "SlRdxDllCe.h"

int main() {
    int open = RdxPortOpen();
    RuntimeAddress address;
    std::memset(&address, 0, sizeof address);
    int got = RdxGetLocalAddress(&address);
    if (got != 0) {
        std::printf("open %d address %d write -\n", open, got);
        return 0;
    }
    address.port = 851;
    int written = RdxSyncWriteControlReq(&address, 5, 0, 0, nullptr);
    std::printf("open %d address %d write %d\n", open, got, written);
    return 0;
}
