#pragma once

#include <functional>
#include <map>
#include <string>

struct ssh_session_struct;
struct ssh_message_struct;

namespace vesk::ssh {

// What the server asks of the client on its own: channel opens, channel requests and global
// requests that libssh does not answer itself. libssh would queue each of them for good, so
// every one is answered as it comes: a channel open is refused ("administratively prohibited")
// unless a handler for its type takes it, and any request that wants a reply gets a failure.
class ServerRequests {
 public:
  // Takes the message of a channel open (the caller's to answer and never to keep: libssh
  // frees it afterwards); false refuses the channel.
  using OpenHandler = std::function<bool(ssh_message_struct* open)>;

  // Answers for `session` from now until the object goes away.
  explicit ServerRequests(ssh_session_struct* session);
  ServerRequests(const ServerRequests&) = delete;
  ServerRequests& operator=(const ServerRequests&) = delete;
  ~ServerRequests();

  // Lets `handler` decide the opens of channels of `type` ("forwarded-tcpip",
  // "auth-agent@openssh.com", ...), for channels the client asked for.
  void OnChannelOpen(const std::string& type, OpenHandler handler);
  void ForgetChannelOpen(const std::string& type);

 private:
  static int OnMessage(ssh_session_struct* session, ssh_message_struct* message, void* self);
  bool TakeOpen(ssh_message_struct* open);

  ssh_session_struct* session_;
  std::map<std::string, OpenHandler> open_handlers_;
};

}  // namespace vesk::ssh
