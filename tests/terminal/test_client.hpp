#pragma once

#include <libssh/libssh.h>

#include <string>

namespace vesk::test {

// A bare libssh client logged in with a password on 127.0.0.1, with one open session channel:
// enough to drive the bridge without the dialing code. Host keys are not checked here.
class TestClient {
 public:
  TestClient(int port, const std::string& user, const std::string& password);
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;
  ~TestClient();

  ssh_session connection() const { return session_; }
  // Opens the session channel; owned by the client.
  ssh_channel OpenSession();

 private:
  ssh_session session_ = nullptr;
  ssh_channel channel_ = nullptr;
};

}  // namespace vesk::test
