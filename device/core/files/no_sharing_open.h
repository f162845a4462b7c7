// Opens of device files with the platform's sharing rules, over Linux leases.
//
// Linux has no mandatory sharing modes; a lease (fcntl F_SETLEASE) comes closest:
//   - a write lease is granted only while no other open file description of the file exists,
//     in any process, and while it is held every other open either fails (O_NONBLOCK) or
//     waits until the holder closes the file (or the kernel's lease-break-time passes);
//   - a read lease is granted only while nobody has the file open for writing, and holds off
//     every new writer in the same way.
// The "no sharing" open takes a write lease on its own descriptor; one that writes first takes
// it on a read-only probe, so that a refused attempt rarely opens the file for writing at all.
// When a reader slips in after the probe, the open for writing is refused and closed before it
// has written or truncated anything, which the change notifications take for no change. The "others
// may read" open for writing first tries the same write lease; when that fails only because of
// other openers, a read lease on a second, read-only descriptor tells whether any of them writes.
// When none does, the probe is released and the file is opened for appending, so readers such
// as `tail -f` cost nothing. In the moment between the probe and the open a writer could
// slip in; appending keeps its bytes and ours whole.
//
// Where a lease is refused the layer cannot see other openers: a non-owner without CAP_LEASE
// gets EACCES, and some file systems (and every non-regular file) give EINVAL. Measured: ext4,
// tmpfs and overlayfs grant leases to the owner and to root, and refuse them to other users;
// procfs and sysfs refuse them to everyone. The fallback is an advisory flock, which
// only programs that take flocks themselves respect; without a conflicting flock the file is
// taken as free, and the trace (area "files") says so.
//
// A lease holder is sent SIGIO when someone else tries to open its file. The layer installs
// a handler that ignores it (only where the process left the signal at its default, which
// would end the process), so a lease break can never end the program.
#pragma once

#include <string>

#include "kernel/result.h"
#include "kernel/unique_fd.h"

namespace device {

enum class FileAccess { Read, Write, ReadWrite };
enum class FileSharing { None, Read, Any };

struct OpenRequest {
    FileAccess access = FileAccess::Read;
    FileSharing sharing = FileSharing::None;
    bool create = false;     // create a missing file
    bool mustBeNew = false;  // fail when it exists
    bool truncate = false;   // empty an existing file, once the sharing check has passed
};

struct OpenedFile {
    UniqueFd fd;
    bool appends = false;  // every write goes to the end of the file
};

// Opens a Linux path; the last error is left alone. It fails with ERROR_SHARING_VIOLATION when
// another party holds the file, ERROR_ACCESS_DENIED for a file that is not regular,
// ERROR_CANT_RESOLVE_FILENAME for a symbolic link, otherwise the error of the open itself.
Result<OpenedFile> OpenFileShared(const std::string& path, const OpenRequest& request);

}  // namespace device
