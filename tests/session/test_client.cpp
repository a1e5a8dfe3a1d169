#include "session/test_client.hpp"

#include <libssh/libssh.h>

#include <stdexcept>

namespace vesk::test {

namespace {

ssh_session TryLogin(int port, const std::string& user, const std::string& password,
                     std::string& why) {
  ssh_session session = ssh_new();
  const bool no_config = false;
  const long timeout_seconds = 3;
  ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no_config);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout_seconds);
  if (ssh_connect(session) == SSH_OK &&
      ssh_userauth_password(session, nullptr, password.c_str()) == SSH_AUTH_SUCCESS) {
    return session;
  }
  why = ssh_get_error(session);
  ssh_disconnect(session);
  ssh_free(session);
  return nullptr;
}

}  // namespace

TestClient::TestClient(int port, const std::string& user, const std::string& password) {
  // The test server may miss a service request that arrives with the end of the key exchange;
  // a fresh connection then gets through.
  std::string why;
  ssh_session session = nullptr;
  for (int attempt = 0; attempt < 5 && session == nullptr; ++attempt) {
    session = TryLogin(port, user, password, why);
  }
  if (session == nullptr) throw std::runtime_error("test client cannot log in: " + why);
  const long no_timeout = 0;
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &no_timeout);
  // libssh opened the socket itself and closes it with the session.
  client_ =
      std::make_unique<ssh::Client>(session, net::TcpSocket{}, "127.0.0.1:" + std::to_string(port));
}

}  // namespace vesk::test
