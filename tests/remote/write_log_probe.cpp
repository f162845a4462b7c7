// Writes its argument as one event-log line; lets tests run WriteLog under another clock.
#include "event_log.h"
#include "support/wide_string.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    WriteLog(CString(device::WideFromUtf8(argv[1])));
    return 0;
}
