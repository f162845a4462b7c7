// The command file as orvlm-send writes and reads it.
//
// The file must stay one that every tool can rewrite, whoever wrote it: the per-user tool of a
// member of the directory's group, or the service, which may not override the file's rights.
// An existing file is rewritten in place, so its owner and mode stay; a new one is made
// group-writable with the directory's group and, when root writes it, the directory's owner.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace operator_tools {

// The file as the tool reads it: the text as its first line, UTF-16LE, no byte-order mark.
// False with `error` set when it cannot be written; `warning` tells a new file whose owner
// or group could not be set (the file is written all the same).
bool WriteCommandFile(const std::string& path, std::u16string_view text, std::string* error,
                      std::string* warning = nullptr);

// The file's first bytes (at most 4 KiB); empty when it cannot be read, and `readable` false.
std::string CommandFileBytes(const std::string& path, bool* readable = nullptr);

// What stat says of the file, to see it change without opening it: an open would cost the
// tool one of its probes.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
};
FileStamp StampOf(const std::string& path);

}  // namespace operator_tools
