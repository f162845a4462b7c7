#include "file_object.h"

#include <unistd.h>

#include "win_error.h"

namespace device {

FileObject::FileObject(int fd, bool appends, std::string path)
    : fd_(fd), appends_(appends), path_(std::move(path)) {}

// Closing the descriptor also releases its lease or flock.
FileObject::~FileObject() { close(fd_); }

std::shared_ptr<FileObject> LookupFile(HANDLE file) {
    auto object = LookupObjectAs<FileObject>(file);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace device
