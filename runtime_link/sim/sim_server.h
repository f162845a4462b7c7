// StrellSim's endpoint: a single-threaded loop that serves any number of connections side by
// side, one request each, until SIGTERM, SIGINT or SIGHUP.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "endpoint_address.h"
#include "kernel/unique_fd.h"
#include "sim_options.h"

namespace strellsim {

class Server {
  public:
    explicit Server(Options options) : options_(std::move(options)) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The exit status: 0 after a clean end on a signal, 1 when the endpoint could not start.
    int Run();

  private:
    struct Connection {
        device::UniqueFd fd;
        std::string input;
        std::size_t needed = 0;  // bytes of input that make the whole request; 0: line not read
        rdx::Request request;
        bool held = false;  // answered never (--hang): kept until the client goes away
        std::int64_t idleDeadlineMs;
    };

    bool Listen();
    bool ListenTcp(const rdx::EndpointAddress& endpoint);
    bool OpenRecord();
    void Accept();
    // False when the connection is finished and must be closed.
    bool Serve(Connection& connection);
    void Answer(const Connection& connection);
    void Record(const rdx::Request& request);
    void Drop(std::size_t index);

    Options options_;
    device::UniqueFd listenFd_;
    device::UniqueFd signalFd_;
    device::UniqueFd recordFd_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    bool tcp_ = false;  // listening on TCP: there is no socket file to remove
    std::vector<Connection> connections_;
};

}  // namespace strellsim
