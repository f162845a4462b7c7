// An open file behind a HANDLE.
#pragma once

#include <memory>
#include <string>

#include "kernel/handle_table.h"
#include "kernel/result.h"
#include "kernel/unique_fd.h"

namespace device {

class FileObject : public KernelObject {
  public:
    FileObject(UniqueFd fd, bool appends, std::string path);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int PollFd() const override { return -1; }
    Result<bool> TryAcquire() override { return true; }
    const char* Kind() const override { return "file"; }

    int Fd() const { return fd_.get(); }
    bool Appends() const { return appends_; }
    const std::string& Path() const { return path_; }

  private:
    UniqueFd fd_;
    bool appends_;
    std::string path_;
};

// The file behind a handle; ERROR_INVALID_HANDLE for a handle that is no open file.
Result<std::shared_ptr<FileObject>> LookupFile(HANDLE file);

}  // namespace device
