#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "console/prompter.hpp"
#include "model/connection.hpp"
#include "net/tcp_dial.hpp"
#include "secrets/backend.hpp"
#include "ssh/channel.hpp"
#include "ssh/event_loop.hpp"
#include "ssh/server_requests.hpp"
#include "ssh/userauth.hpp"

struct ssh_session_struct;

namespace vesk::ssh {

// An authenticated SSH connection. libssh wants one thread at a time, so the session runner
// drives it from one loop: poll the socket (ssh_get_fd(session())) and call into libssh there.
class Client {
 public:
  // Takes over the session and the socket it runs on, and answers what its server asks.
  Client(ssh_session_struct* session, net::TcpSocket socket, std::string address);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // The libssh session, for the thread that owns the connection.
  ssh_session_struct* Session() const { return session_; }
  // The address the connection was dialed at ("web01:22", "[fe80::1]:2222").
  const std::string& Address() const { return address_; }
  // Where channels the client asked the server for (forwarded ports, the agent) are let in;
  // every other open is refused.
  ServerRequests& Requests() { return *requests_; }

  // Opens a "session" channel, waiting for the server.
  Result<Channel> OpenSession();
  // A channel not yet opened, for a kind the caller opens itself (Channel::Open,
  // Channel::OpenForward).
  Result<Channel> NewChannel();
  // A channel the server opened and the client accepted, in the handle every other one has.
  Channel AdoptChannel(ssh_channel_struct* channel) { return Channel(channel, closed_); }
  // Asks the server to listen on `address`:`port` for the client ("tcpip-forward"); the port it
  // listens on (its own choice for port 0), or its refusal.
  Result<uint16_t> ListenForward(const std::string& address, uint16_t port);
  // Ends the connection and frees its channels; harmless when already closed.
  void Close();
  bool Closed() const { return *closed_; }
  // Neither closed here nor lost: the server has not gone away.
  bool Alive() const;
  // Why the connection failed, in Chinese, once it has (a reset, the server's disconnect with
  // its reason cleaned and quoted); empty while it works or after Close.
  std::optional<std::string> LostReason() const;

 private:
  ssh_session_struct* session_;
  net::TcpSocket socket_;
  std::string address_;
  std::unique_ptr<ServerRequests> requests_;
  std::shared_ptr<bool> closed_;
};

// Connects and authenticates: authentication methods first (key read and passphrase asked
// before any network activity), then the known_hosts check, then TCP (15 s) and the handshake,
// where the host key is checked before authentication. Only tests change `limits`.
Result<std::unique_ptr<Client>> Dial(console::Prompter& prompter,
                                     const std::string& known_hosts_path, secrets::Backend* store,
                                     const model::Connection& conn, const AuthLimits& limits = {});

// The same over `socket`, already connected to the server's port (the relayed end of another
// connection's channel), which the client owns from here on. The connection joins `loop` and
// stays there, still blocking: its calls wait for their answers as a dialled one's do, running
// the loop meanwhile, so that the relay goes on. EventLoop::AddConnection makes it non-blocking;
// whoever owns the client takes it out of the loop before the client goes.
Result<std::unique_ptr<Client>> DialOver(net::TcpSocket socket, EventLoop& loop,
                                         console::Prompter& prompter,
                                         const std::string& known_hosts_path,
                                         secrets::Backend* store, const model::Connection& conn,
                                         const AuthLimits& limits = {});

}  // namespace vesk::ssh
