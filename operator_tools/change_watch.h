// Waiting for the tool's files to change, by change notification: no periodic wake-up, and a
// change is seen as soon as it is made.
//
// A watched file may not exist yet, may be replaced by a new file or removed: its folder is
// watched beside it (or, while the folder is missing too, the nearest folder above it that
// exists), and the watch on the file follows whatever file has its name. A watch costs the
// tool nothing: it opens no file and takes no lease.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace operator_tools {

class ChangeWatch {
  public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Watches `path` from now on: its content, its replacement, its removal.
    void Add(const std::string& path);
    // Waits until one of the watched files changed (true) or `timeoutMs` has passed (false);
    // a negative time-out waits for as long as it takes. Without change notification (the
    // user's watches used up, or a file on a network file system, whose changes made by
    // other machines are not reported) it returns after a short pause, as if something had
    // changed.
    bool Wait(int timeoutMs);
    bool Notifying() const { return fd_ >= 0; }

  private:
    struct Watched {
        std::string path;
        int file = -1;        // the watch on the file itself, while it exists
        int folder = -1;      // the watch on the nearest existing folder above it
        bool direct = false;  // that folder is the file's own
        ino_t inode = 0;
    };
    void Arm(Watched& watched);
    // Whether an event concerns one of the files; re-arms where a file or folder came or went.
    bool Concerns(int wd, const char* name, std::uint32_t mask);

    int fd_ = -1;
    bool elsewhere_ = false;  // a watched file is on a network file system
    std::vector<Watched> watched_;
};

}  // namespace operator_tools
