#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ssh/client.hpp"

namespace vesk::test {

// A bare libssh client logged in with a password on 127.0.0.1, handed to a Client as dialing
// would hand it: enough to drive the bridge without the dialing code. Host keys are not
// checked here.
class TestClient {
 public:
  TestClient(int port, const std::string& user, const std::string& password);
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  ssh::Client& Connection() { return *client_; }
  // Opens the session channel; owned by the client.
  ssh::Channel& OpenSession();

 private:
  std::unique_ptr<ssh::Client> client_;
  std::optional<ssh::Channel> channel_;  // goes before the connection
};

}  // namespace vesk::test
