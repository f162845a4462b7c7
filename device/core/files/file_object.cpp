#include "file_object.h"

#include <fcntl.h>

#include <utility>

#include "own_writes.h"
#include "win_error.h"

namespace device {

FileObject::FileObject(UniqueFd fd, bool appends, std::string path)
    : fd_(std::move(fd)), appends_(appends), path_(std::move(path)) {}

// Closing the descriptor also releases its lease or flock. A close after writing is a change
// of the directory, which this process's own change notifications learn is theirs; any other
// descriptor closes with its owner.
FileObject::~FileObject() {
    int flags = fcntl(fd_.get(), F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
        CloseOwnWriteDescriptor(std::move(fd_), path_);
}

Result<std::shared_ptr<FileObject>> LookupFile(HANDLE file) {
    auto object = LookupObjectAs<FileObject>(file);
    if (!object) return Failure(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace device
