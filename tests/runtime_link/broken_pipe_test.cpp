// An endpoint that goes away before the library sends must cost the caller an error code, never
// its life by SIGPIPE. This program holds the library's first send until the endpoint has closed
// the connection, so the send meets a broken connection every time.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "SlRdxDllCe.h"
#include "SlRdxErrors.h"
#include "temp_dir.h"

namespace {
std::atomic<bool> holdNextSend{false};
std::atomic<bool> endpointClosed{false};
}  // namespace

// Takes the place of the C library's send for the runtime library in this program.
extern "C" ssize_t send(int fd, const void* bytes, size_t size, int flags) {
    if (holdNextSend.exchange(false)) {
        for (int waited = 0; !endpointClosed && waited < 20000; ++waited) {
            timespec pause{0, 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    return syscall(SYS_sendto, fd, bytes, size, flags, nullptr, 0);
}

namespace {

TEST(BrokenPipe, EndpointClosingBeforeTheRequestGivesTheTransportError) {
    signal(SIGPIPE, SIG_DFL);
    orv_test::TempDir temp;
    std::string dir = temp.path().string();
    std::string path = dir + "/fake.sock";
    setenv("DEVICE_RUNTIME", path.c_str(), 1);
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "address");
        int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        endpointClosed = false;
        std::thread endpoint([listener] {
            int client = accept(listener, nullptr, nullptr);
            if (client >= 0) close(client);
            endpointClosed = true;
        });
        holdNextSend = true;
        RuntimeAddress record{};
        char data[16] = {};
        int32_t result = write ? RdxSyncWriteControlReq(&record, 5, 0, sizeof data, data)
                               : RdxGetLocalAddress(&record);
        endpoint.join();
        EXPECT_EQ(result, RDX_E_TRANSPORT);
        close(listener);
        unlink(path.c_str());
    }
    unsetenv("DEVICE_RUNTIME");
}

}  // namespace
