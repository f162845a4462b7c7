// The writing end of a FIFO that a player reads: it connects once the reader has opened the
// FIFO (never blocking the test for longer than its deadline), writes what it is given, and
// holds the FIFO open until it goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace orv_test {

class FifoWriter {
  public:
    FifoWriter() = default;
    ~FifoWriter() { Close(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Waits until a reader holds the FIFO; false at the deadline.
    bool Connect(const std::string& fifo, int timeoutMs = 30000) {
        signal(SIGPIPE, SIG_IGN);  // a reader that has gone is a failed write, not the test's end
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while ((fd_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    // Writes all of it (blocking while the FIFO is full); false when the reader has gone.
    bool Write(const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t got = write(fd_, bytes.data() + done, bytes.size() - done);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

}  // namespace orv_test
