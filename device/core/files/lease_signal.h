// The signal a lease holder receives when someone else opens its file.
#pragma once

namespace device {

// Makes sure the lease-break signal cannot end the process; safe to call from any thread.
void EnsureLeaseBreakSignalHandled();

}  // namespace device
