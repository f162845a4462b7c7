// Which writes to a watched directory this process made itself.
//
// A change notification sees the events of its directory, but not who caused them. The layer
// does know one party: itself. A file object open for writing closes its descriptor through
// CloseOwnWriteDescriptor, which tells every change notification of this process on the file's
// directory, before the close, that the close event of that file name is this process's own,
// and confirms it after the close. The kernel queues a close event before close() returns, so
// once a close is confirmed its event is already in the queue: a confirmed announcement that
// the next read of the queue did not match is stale and is dropped. (Where something else
// still holds the open file, a system call of another thread on it say, the event comes only
// when that lets go, and then counts as another party's: one more processing, nothing lost.)
// An announcement therefore never swallows a later write of another party; where the two
// cannot be told apart, the change counts as another party's.
#pragma once

#include <sys/types.h>

#include <string>

#include "kernel/unique_fd.h"

namespace device {

// Identifies a directory by its file system and inode.
struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DirectoryId&) const = default;
};

class OwnWriteListener {
  public:
    virtual ~OwnWriteListener() = default;
    // The file `name` in the watched directory is about to be closed by this process.
    virtual void OwnCloseStarting(const std::string& name) = 0;
    // That close has returned; its event is queued.
    virtual void OwnCloseDone() = 0;
};

void AddOwnWriteListener(OwnWriteListener* listener, DirectoryId directory);
void RemoveOwnWriteListener(OwnWriteListener* listener);

// Closes a descriptor of the file at path that is open for writing, announcing the close to
// the listeners on its directory.
void CloseOwnWriteDescriptor(UniqueFd fd, const std::string& path);

}  // namespace device
