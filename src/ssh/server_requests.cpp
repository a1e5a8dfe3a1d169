#include "ssh/server_requests.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

namespace vesk::ssh {
namespace {

// The channel types libssh tells apart; any other is always refused.
const char* ChannelType(int subtype) {
  switch (subtype) {
    case SSH_CHANNEL_SESSION:
      return "session";
    case SSH_CHANNEL_DIRECT_TCPIP:
      return "direct-tcpip";
    case SSH_CHANNEL_FORWARDED_TCPIP:
      return "forwarded-tcpip";
    case SSH_CHANNEL_X11:
      return "x11";
    case SSH_CHANNEL_AUTH_AGENT:
      return "auth-agent@openssh.com";
    default:
      return nullptr;
  }
}

}  // namespace

ServerRequests::ServerRequests(ssh_session session) : session_(session) {
  ssh_set_message_callback(session_, &ServerRequests::OnMessage, this);
}

ServerRequests::~ServerRequests() {
  ssh_set_message_callback(session_, nullptr, nullptr);
}

void ServerRequests::OnChannelOpen(const std::string& type, OpenHandler handler) {
  open_handlers_[type] = std::move(handler);
}

void ServerRequests::ForgetChannelOpen(const std::string& type) {
  open_handlers_.erase(type);
}

int ServerRequests::OnMessage(ssh_session, ssh_message message, void* self) {
  // 1 has libssh give its default answer (a refusal, or a failure where a reply is wanted) and
  // free the message; 0 leaves only the freeing to it.
  if (ssh_message_type(message) != SSH_REQUEST_CHANNEL_OPEN) return 1;
  return static_cast<ServerRequests*>(self)->TakeOpen(message) ? 0 : 1;
}

bool ServerRequests::TakeOpen(ssh_message open) {
  const char* type = ChannelType(ssh_message_subtype(open));
  if (type == nullptr) return false;
  const auto it = open_handlers_.find(type);
  return it != open_handlers_.end() && it->second(open);
}

}  // namespace vesk::ssh
