/*
 * Connects to an SSH server, logs in, and wraps the live session as a Client that hands out
 * channels. Dial and DialOver both go through Login and differ in where the socket comes from and
 * whether an event loop takes part. Login gathers the authentication methods and the host-key
 * check before it asks for the socket, then Handshake connects, checks the key and authenticates.
 * The Client then owns session and socket, and shares one closed flag with the channels it makes.
 */
#include "ssh/client.hpp"

#include <libssh/libssh.h>

#include <functional>
#include <utility>

#include "base/base64.hpp"
#include "net/tcp_dial.hpp"
#include "ssh/auth.hpp"
#include "ssh/error_text.hpp"
#include "ssh/hostkey.hpp"

namespace vesk::ssh {
namespace {

constexpr auto kDialTimeout = std::chrono::seconds(15);
constexpr auto kKeepIdle = std::chrono::seconds(30);

// Covers Login's failure paths; on success release() hands the session to the Client, whose
// destructor frees it.
struct SessionFree {
  void operator()(ssh_session s) const { ssh_free(s); }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionFree>;

Result<PublicKey> ServerKey(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return Fail(SshError(session));
  // libssh gives the caller its own reference to the key, so each return below has to free it.
  std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> owned(key, ssh_key_free);
  // libssh 0.10 exports the wire encoding only as Base64.
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) return Fail("无法读取服务器公钥");
  auto blob = Base64Decode(b64);
  // Freed before the decoded result is looked at, so that a failed decode does not leak it.
  ssh_string_free_char(b64);
  if (!blob) return Fail("无法读取服务器公钥");
  return PublicKey{ssh_key_type_to_char(ssh_key_type(key)), std::move(*blob)};
}

// Key exchange, host-key check and authentication over the connected socket, which the
// session owns from here on. With a `loop`, the session joins it after its first step: its
// blocking waits then poll the whole loop, so that what it needs relayed is relayed meanwhile.
Result<void> Handshake(ssh_session session, socket_t fd, const model::Connection& conn,
                       const std::string& known_hosts_path, const HostPort& host,
                       const HostKeyCheck& check, const std::vector<AuthMethod>& methods,
                       const AuthLimits& limits, EventLoop* loop) {
  // ssh_options_set reads its values through pointers, so even these constants need an address.
  const bool no = false;
  const int port = static_cast<int>(conn.Port);
  // Nothing from ~/.ssh/config may change what this connection does; libssh still reads our
  // known_hosts to prefer the host-key types already recorded for the host.
  if (ssh_options_set(session, SSH_OPTIONS_FD, &fd) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_HOST, conn.Host.c_str()) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_USER, conn.Username.c_str()) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, known_hosts_path.c_str()) != SSH_OK ||
      ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known_hosts_path.c_str()) != SSH_OK)
    return Fail(SshError(session));
  // SSH_AGAIN means "not finished": without a loop nothing changes it, and the blocking
  // ssh_connect below does all the work.
  int connected = SSH_AGAIN;
  if (loop != nullptr) {
    // The first step must not wait: the session is not in the loop yet, so nothing would be
    // relayed meanwhile.
    ssh_set_blocking(session, 0);
    connected = ssh_connect(session);
    if (connected == SSH_ERROR) return Fail(SshError(session));
    loop->AddConnection(session);
    // Has to follow AddConnection, which turns blocking off. Otherwise the next ssh_connect could
    // return SSH_AGAIN, which is treated as a failure there.
    ssh_set_blocking(session, 1);
  }
  // Carries on the connect begun above, or does it whole without a loop. A first step that already
  // gave SSH_OK is not repeated.
  if (connected != SSH_OK && ssh_connect(session) != SSH_OK) return Fail(SshError(session));
  auto key = ServerKey(session);
  if (!key) return Fail(key.error());
  // Comes before Authenticate, so that no credentials go to a server whose key was refused.
  if (auto accepted = check(host, *key); !accepted) return accepted;
  // What the server asks on its own during authentication is answered as later on.
  ServerRequests answered(session);
  // `answered` lasts until this returns; the Client's constructor then makes its own
  // ServerRequests for the same session.
  return Authenticate(session, methods, limits);
}

// Everything before the network, then the handshake over the socket `connect` gives.
Result<std::unique_ptr<Client>> Login(console::Prompter& prompter, const std::string& known_hosts_path,
                                      secrets::Backend* store, const model::Connection& conn,
                                      const AuthLimits& limits, EventLoop* loop,
                                      const std::function<Result<net::TcpSocket>()>& connect) {
  // Both preparations may fail or ask the user, so they come before connect(): a dialled server is
  // not kept waiting on a question.
  auto methods = authMethods(prompter, store, conn);
  if (!methods) return Fail(methods.error());
  auto check = hostKeyCallback(known_hosts_path, prompter);
  if (!check) return Fail(check.error());

  const HostPort host{conn.Host, static_cast<int>(conn.Port)};
  const std::string address = host.Address();
  auto fd = connect();
  if (!fd) return Fail(Error::Wrap(fd.error(), "连接 %s 失败: %w", address));

  SessionPtr session(ssh_new());
  if (!session) {
    // No session has taken the descriptor yet, so it is closed by hand.
    net::CloseSocket(*fd);
    return Fail(Error::Wrap(Error("内存不足"), "SSH 握手失败(%s): %w", address));
  }
  auto done = Handshake(session.get(), fd->fd, conn, known_hosts_path, host, *check, *methods,
                        limits, loop);
  if (!done) {
    // The loop must let go of the session before it is disconnected and freed. ChannelLoop ignores
    // a session it does not hold, so a failure before AddConnection may come through here too.
    if (loop != nullptr) loop->RemoveConnection(session.get());
    // Disconnecting may still send a message, so the socket is closed after it. The error text was
    // already taken inside Handshake.
    ssh_disconnect(session.get());
    net::CloseSocket(*fd);
    return Fail(Error::Wrap(done.error(), "SSH 握手失败(%s): %w", address));
  }
  return std::make_unique<Client>(session.release(), *fd, address);
}

}  // namespace

// closed_ is a shared pointer because NewChannel and AdoptChannel pass it to their channels:
// whoever holds it can still read the flag after the Client is gone.
Client::Client(ssh_session session, net::TcpSocket socket, std::string address)
    : session_(session),
      socket_(socket),
      address_(std::move(address)),
      requests_(std::make_unique<ServerRequests>(session)),
      closed_(std::make_shared<bool>(false)) {}

// The order matters: requests_ was built on the session and must go before ssh_free. Left to the
// automatic member destruction, it would go after it.
Client::~Client() {
  Close();
  requests_.reset();
  ssh_free(session_);
}

// The destructor calls this again after an explicit Close. The flag keeps the descriptor from
// being closed twice, when its number may already belong to another socket.
void Client::Close() {
  if (*closed_) return;
  *closed_ = true;
  ssh_disconnect(session_);
  net::CloseSocket(socket_);
}

std::optional<std::string> Client::LostReason() const {
  // The status is a set of bits, and either closing bit counts as lost. closed_ is tested first,
  // so that our own Close is not reported as a loss.
  if (*closed_ || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0) return std::nullopt;
  return SshError(session_).Text();
}

Result<Channel> Client::OpenSession() {
  auto channel = NewChannel();
  if (!channel) return channel;
  if (auto opened = channel->Open(); !opened) return Fail(opened.error());
  return channel;
}

bool Client::Alive() const {
  return !*closed_ && ssh_is_connected(session_) != 0 &&
         (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

Result<Channel> Client::NewChannel() {
  if (*closed_) return Fail("连接已关闭", ErrorKind::kClosed);
  // Only allocates the channel locally; the server hears of it when it is opened.
  ssh_channel channel = ssh_channel_new(session_);
  if (channel == nullptr) return Fail(SshError(session_));
  return Channel(channel, closed_);
}

Result<uint16_t> Client::ListenForward(const std::string& address, uint16_t port) {
  if (*closed_) return Fail("连接已关闭", ErrorKind::kClosed);
  int bound = 0;
  const int rc = ssh_channel_listen_forward(session_, address.c_str(), port, &bound);
  // libssh fills `bound` only when port 0 was asked for. Asking for 8080 returns 8080 while
  // `bound` stays 0; asking for 0 returns the server's choice, say 40123.
  if (rc == SSH_OK) return static_cast<uint16_t>(port != 0 ? port : bound);
  // libssh tells a refusal only as a failed request, in English.
  if (Alive()) return Fail("服务器拒绝了远程转发");
  return Fail(SshError(session_));
}

Result<std::unique_ptr<Client>> Dial(console::Prompter& prompter, const std::string& known_hosts_path,
                                     secrets::Backend* store, const model::Connection& conn,
                                     const AuthLimits& limits) {
  // A null loop leaves the session blocking on its own. Capturing by reference is fine, as Login
  // calls the lambda before it returns.
  return Login(prompter, known_hosts_path, store, conn, limits, nullptr, [&] {
    return net::DialTcp(conn.Host, std::to_string(conn.Port), kDialTimeout, kKeepIdle);
  });
}

Result<std::unique_ptr<Client>> DialOver(net::TcpSocket socket, EventLoop& loop,
                                         console::Prompter& prompter,
                                         const std::string& known_hosts_path,
                                         secrets::Backend* store, const model::Connection& conn,
                                         const AuthLimits& limits) {
  // Until the questions before the network are answered, the socket waits unused.
  return Login(prompter, known_hosts_path, store, conn, limits, &loop,
               [socket]() -> Result<net::TcpSocket> { return socket; });
}

}  // namespace vesk::ssh
