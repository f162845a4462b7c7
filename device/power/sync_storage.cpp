/*
 * Traces the call, then has the kernel write out its cached file data.
 */
#include <unistd.h>

#include "kernel/trace.h"
#include "win_power.h"

void SyncStorage() {
    device::Trace("power", "SyncStorage");
    sync();
}
