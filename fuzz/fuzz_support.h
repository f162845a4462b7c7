// What the fuzz targets share: a scratch directory of the process and small file helpers.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

namespace detail {
inline std::string& ScratchPath() {
    static std::string path;
    return path;
}
inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}
inline void RemoveScratch() {
    if (!ScratchPath().empty()) nftw(ScratchPath().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
}  // namespace detail

// A directory of this process in the system's temporary directory, removed when it exits.
inline const std::string& ScratchDirectory() {
    std::string& path = detail::ScratchPath();
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvlm-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("orvlm fuzz: cannot make a scratch directory");
            std::abort();
        }
        path = pattern;
        std::atexit(detail::RemoveScratch);
    }
    return path;
}

// Replaces the file's content with the bytes; aborts when it cannot, as that is no finding.
inline void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror(("orvlm fuzz: cannot write " + path).c_str());
        std::abort();
    }
}

// Stops the run with a message when an expectation about the code under test does not hold.
#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                   \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

}  // namespace fuzz
