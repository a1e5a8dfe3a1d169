#pragma once

#include <chrono>
#include <string>

#include "base/error.hpp"

namespace vesk::sshclient {

// Opens a TCP connection to host and port, name resolution included, within `timeout`, with
// TCP keep-alive on and `keepIdle` of idle time before the first probe. Returns the socket.
Result<int> DialTcp(const std::string& host, const std::string& port,
                    std::chrono::milliseconds timeout, std::chrono::seconds keepIdle);

// Closes a socket returned by DialTcp that was never handed on.
void CloseSocket(int fd);

}  // namespace vesk::sshclient
