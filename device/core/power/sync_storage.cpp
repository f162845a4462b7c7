/*
 * Leaves a trace line, then has the kernel write cached file data out to storage.
 */
#include <unistd.h>

#include "support/trace.h"
#include "win_power.h"

void SyncStorage() {
    device::Trace("power", "SyncStorage");
    sync();
}
