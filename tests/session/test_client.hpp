#pragma once

#include <memory>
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

 private:
  std::unique_ptr<ssh::Client> client_;
};

}  // namespace vesk::test
