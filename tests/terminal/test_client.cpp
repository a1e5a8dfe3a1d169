#include "test_client.hpp"

#include <stdexcept>

namespace vesk::test {

namespace {

ssh_session tryLogin(int port, const std::string& user, const std::string& password,
                     std::string& why) {
  ssh_session session = ssh_new();
  const bool noConfig = false;
  const long timeoutSeconds = 3;
  ssh_options_set(session, SSH_OPTIONS_HOST, "127.0.0.1");
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
  // Keeps libssh from applying the machine's own SSH configuration files to this connection.
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
  if (ssh_connect(session) == SSH_OK &&
      ssh_userauth_password(session, nullptr, password.c_str()) == SSH_AUTH_SUCCESS) {
    return session;
  }
  // The error text belongs to the session, so it is copied out before ssh_free.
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
  for (int attempt = 0; attempt < 5 && session_ == nullptr; ++attempt) {
    session_ = tryLogin(port, user, password, why);
  }
  if (session_ == nullptr) throw std::runtime_error("test client cannot log in: " + why);
  // The three-second limit set for the login would otherwise stay on the session.
  const long noTimeout = 0;
  ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &noTimeout);
}

TestClient::~TestClient() {
  if (channel_ != nullptr) ssh_channel_free(channel_);
  ssh_disconnect(session_);
  ssh_free(session_);
}

ssh_channel TestClient::OpenSession() {
  // Stored before opening, so the destructor frees the channel even if the open fails.
  channel_ = ssh_channel_new(session_);
  if (ssh_channel_open_session(channel_) != SSH_OK) {
    throw std::runtime_error(std::string("cannot open a session: ") + ssh_get_error(session_));
  }
  return channel_;
}

}  // namespace vesk::test
