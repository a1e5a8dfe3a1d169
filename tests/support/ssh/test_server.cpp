#include "support/ssh/test_server.hpp"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <stdexcept>

// The message API is the only one that offers keyboard-interactive and partial success in
// libssh 0.10; its accessors are marked deprecated there.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace vesk::test {

struct TestServer::Impl {
  ServerScript script;
  ssh_bind bind = nullptr;
  int listen_fd = -1;
  std::atomic<bool> stopping{false};
  std::thread accept_thread;

  mutable std::mutex mu;
  mutable std::condition_variable changed;
  Recorded rec;
  std::vector<std::thread> workers;
  // By number and identity: libssh may close a connection's socket before its worker ends, and
  // the number then names the next connection's.
  struct LiveSocket {
    int fd;
    ino_t identity;
  };
  std::vector<LiveSocket> live_sockets;

  // Also runs when the TestServer constructor throws halfway, hence the checks. The socket is not
  // handed to the bind, so it needs its own close.
  ~Impl() {
    if (bind != nullptr) ssh_bind_free(bind);
    if (listen_fd >= 0) close(listen_fd);
  }

  // Applies one change to the record and wakes WaitFor. `change` runs with mu held, so it must not
  // call Record again.
  template <typename F>
  void Record(F&& change) {
    std::lock_guard lock(mu);
    change(rec);
    changed.notify_all();
  }

  void AcceptLoop();
  void Serve(int fd, ino_t identity);
};

namespace {

int MethodFlag(const std::string& name) {
  if (name == "publickey") return SSH_AUTH_METHOD_PUBLICKEY;
  if (name == "password") return SSH_AUTH_METHOD_PASSWORD;
  if (name == "keyboard-interactive") return SSH_AUTH_METHOD_INTERACTIVE;
  throw std::invalid_argument("unknown method " + name);
}

// Inode number of the socket behind fd, or 0 when fd is not open. Serve compares it before and
// after ssh_free to tell whether the number still means the same socket.
ino_t Identity(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

ssh_key GenerateHostKey(const std::string& type) {
  ssh_key key = nullptr;
  // An unknown type matches none of the tests below and leaves this error in place, so it throws.
  int rc = SSH_ERROR;
  if (type == "ed25519") rc = ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
  if (type == "ecdsa") rc = ssh_pki_generate(SSH_KEYTYPE_ECDSA_P256, 256, &key);
  if (type == "rsa") rc = ssh_pki_generate(SSH_KEYTYPE_RSA, 2048, &key);
  if (rc != SSH_OK) throw std::runtime_error("cannot generate host key " + type);
  return key;
}

std::string KeyLine(ssh_key key) {
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) throw std::runtime_error("export");
  std::string line = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + b64;
  ssh_string_free_char(b64);
  return line;
}

// libssh sends on a channel only what the peer's window allows and offers no way past it. Its
// channel object keeps that window as a 32-bit field near its start; it is found by its value
// (one byte below a window it has just reported, so that no other field holds the same) and
// raised. Throws when no single field matches, as a libssh of another layout would.
void RaiseRemoteWindow(ssh_channel channel) {
  if (ssh_channel_write(channel, "x", 1) != 1) throw std::runtime_error("cannot write");
  const uint32_t window = ssh_channel_window_size(channel);
  auto* bytes = reinterpret_cast<unsigned char*>(channel);
  unsigned char* found = nullptr;
  for (size_t at = sizeof(void*); at < 64; at += sizeof(uint32_t)) {
    uint32_t value = 0;
    std::memcpy(&value, bytes + at, sizeof value);
    if (value != window) continue;
    if (found != nullptr) throw std::runtime_error("remote window not found");
    found = bytes + at;
  }
  if (found == nullptr) throw std::runtime_error("remote window not found");
  const uint32_t huge = 0x7fffffff;
  std::memcpy(found, &huge, sizeof huge);
  if (ssh_channel_window_size(channel) != huge)
    throw std::runtime_error("remote window not raised");
}

// Starts (or, called again, checks) the opening of a channel of `type`, without waiting.
int OpenChannel(ssh_channel channel, const std::string& type) {
  if (type == "session") return ssh_channel_open_session(channel);
  if (type == "x11") return ssh_channel_open_x11(channel, "127.0.0.1", 6010);
  if (type == "auth-agent@openssh.com") return ssh_channel_open_auth_agent(channel);
  if (type == "forwarded-tcpip")
    return ssh_channel_open_reverse_forward(channel, "127.0.0.1", 8022, "127.0.0.1", 40000);
  if (type == "direct-tcpip")
    return ssh_channel_open_forward(channel, "127.0.0.1", 22, "127.0.0.1", 40000);
  throw std::invalid_argument("unknown channel type " + type);
}

// One client connection: its authentication progress, its session channel and shell script.
class Conn {
 public:
  Conn(TestServer::Impl& server, ssh_session session, int fd)
      : server_(server), script_(server.script), session_(session), fd_(fd) {
    for (const auto& line : script_.authorized_keys) {
      auto first = line.find(' ');
      auto second = line.find(' ', first + 1);
      ssh_key key = nullptr;
      // For "ssh-rsa AAAA me" the spaces are at 7 and 12, which gives 4 characters from 8. Without
      // a comment the length is npos and the rest of the line is taken.
      std::string b64 =
          line.substr(first + 1, second == std::string::npos ? second : second - first - 1);
      if (ssh_pki_import_pubkey_base64(
              b64.c_str(), ssh_key_type_from_name(line.substr(0, first).c_str()), &key) != SSH_OK)
        throw std::invalid_argument("bad authorized key " + line);
      authorized_.push_back(key);
    }
  }
  ~Conn() {
    for (ssh_key k : authorized_) ssh_key_free(k);
  }

  // Whether the shell script has work that cannot wait for the next ordinary poll.
  bool Busy() const { return asking_ > 0 || !opening_.empty(); }

  // Allowed methods right now: with key-then-password, first the key alone, then the rest.
  int Methods() const {
    int flags = 0;
    for (const auto& m : script_.methods) {
      int f = MethodFlag(m);
      // Before the key is accepted, publickey compares false with false and stays, while password
      // compares false with true and is skipped. Once key_done_ is set, the two change places.
      if (script_.key_then_password && (key_done_ != (f != SSH_AUTH_METHOD_PUBLICKEY))) continue;
      flags |= f;
    }
    return flags;
  }

  // A result of 0 means the message has been dealt with; 1 makes libssh send its default reply,
  // which is a refusal.
  static int OnMessage(ssh_session, ssh_message msg, void* self) {
    return static_cast<Conn*>(self)->Handle(msg);
  }

  static void OnGlobal(ssh_session, ssh_message msg, void* self) {
    static_cast<Conn*>(self)->HandleGlobal(msg);
  }

  // Reads what the client sent and advances the shell script; false once the connection is done.
  bool Pump() {
    if (channel_ == nullptr || !shell_) return !finished_;
    char buf[4096];
    int n;
    while ((n = ssh_channel_read_nonblocking(channel_, buf, sizeof buf, 0)) > 0) {
      input_.append(buf, static_cast<size_t>(n));
      server_.Record([&](Recorded& r) { r.input.append(buf, static_cast<size_t>(n)); });
      if (script_.echo_input) ssh_channel_write(channel_, buf, static_cast<uint32_t>(n));
    }
    CheckOpens();
    if (!closed_seen_ && ssh_channel_is_closed(channel_) != 0 && !finished_) {
      closed_seen_ = true;
      server_.Record([](Recorded& r) { r.channel_closed_by_client = true; });
    }
    while (!finished_ && !exited_ && step_ < script_.shell.size()) {
      const ShellStep& st = script_.shell[step_];
      switch (st.kind) {
        case ShellStep::Kind::kSend:
          ssh_channel_write(channel_, st.text.data(), static_cast<uint32_t>(st.text.size()));
          break;
        case ShellStep::Kind::kSendErr:
          ssh_channel_write_stderr(channel_, st.text.data(), static_cast<uint32_t>(st.text.size()));
          break;
        case ShellStep::Kind::kAwait:
          if (input_.find(st.text) == std::string::npos) return true;
          break;
        case ShellStep::Kind::kExit:
          ssh_channel_request_send_exit_status(channel_, st.status);
          EndChannel();
          break;
        case ShellStep::Kind::kSignal:
          ssh_channel_request_send_exit_signal(channel_, st.text.c_str(), 0, "", "");
          EndChannel();
          break;
        case ShellStep::Kind::kDrop:
          shutdown(fd_, SHUT_RDWR);
          finished_ = true;
          dropped_ = true;
          break;
        case ShellStep::Kind::kHang:
          return true;
        case ShellStep::Kind::kOpenChannels:
          for (int i = 0; i < st.status; ++i) {
            ssh_channel ch = ssh_channel_new(session_);
            NonBlocking([&] { return OpenChannel(ch, st.text); });
            opening_.push_back({ch, st.text});
          }
          server_.Record([&](Recorded& r) { r.opens_pending += st.status; });
          break;
        case ShellStep::Kind::kWindowChanges:
          for (int i = 0; i < st.status; ++i) ssh_channel_change_pty_size(channel_, 80, 24);
          break;
        case ShellStep::Kind::kAskChannel:
        case ShellStep::Kind::kAskGlobal:
          if (!Ask(st)) return true;
          break;
        case ShellStep::Kind::kSendPastWindow: {
          RaiseRemoteWindow(channel_);
          const std::string chunk(65536, 'x');
          for (int left = st.status - 1; left > 0;) {
            const int n = std::min<int>(left, static_cast<int>(chunk.size()));
            if (ssh_channel_write(channel_, chunk.data(), static_cast<uint32_t>(n)) != n) break;
            left -= n;
          }
          break;
        }
        case ShellStep::Kind::kExitWithoutClose:
          ssh_channel_request_send_exit_status(channel_, st.status);
          ssh_channel_send_eof(channel_);
          break;
        case ShellStep::Kind::kReset: {
          // With no lingering, the last close of the socket resets it; libssh keeps a number
          // that now names /dev/null.
          linger no_linger{1, 0};
          setsockopt(fd_, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
          const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
          dup2(null_fd, fd_);
          close(null_fd);
          finished_ = true;
          dropped_ = true;
          break;
        }
        case ShellStep::Kind::kDisconnect:
          ssh_session_set_disconnect_message(session_, st.text.c_str());
          ssh_disconnect(session_);
          channel_ = nullptr;  // freed with the session's channels
          finished_ = true;
          dropped_ = true;
          break;
      }
      ++step_;
    }
    return !finished_;
  }

  bool Dropped() const { return dropped_; }
  // Sends what the answer to "shell" and the steps after it left corked.
  void Uncork() {
    if (corked_) Cork(false);
  }

 private:
  struct Opening {
    ssh_channel channel;
    std::string type;
  };

  template <typename Call>
  int NonBlocking(Call call) {
    ssh_set_blocking(session_, 0);
    const int rc = call();
    ssh_set_blocking(session_, 1);
    return rc;
  }

  // Counts the client's answers to the channels the server opened.
  void CheckOpens() {
    if (opening_.empty()) return;
    int refused = 0;
    int accepted = 0;
    std::string refusal;
    std::erase_if(opening_, [&](Opening& o) {
      const int rc = NonBlocking([&] { return OpenChannel(o.channel, o.type); });
      if (rc == SSH_AGAIN) return false;
      if (rc == SSH_OK) {
        ++accepted;
      } else {
        ++refused;
        refusal = ssh_get_error(session_);
      }
      ssh_channel_free(o.channel);
      return true;
    });
    if (refused + accepted == 0) return;
    server_.Record([&](Recorded& r) {
      r.opens_refused += refused;
      r.opens_accepted += accepted;
      r.opens_pending -= refused + accepted;
      if (!refusal.empty()) r.last_open_refusal = refusal;
    });
  }

  // Sends the want-reply requests of `st` one by one; true once all are answered.
  bool Ask(const ShellStep& st) {
    if (asking_ == 0) asking_ = st.status;
    while (asking_ > 0) {
      const int rc = NonBlocking([&] {
        return st.kind == ShellStep::Kind::kAskChannel
                   ? ssh_channel_request_env(channel_, "VESK_HOSTILE", "1")
                   : ssh_channel_listen_forward(session_, "127.0.0.1", 8022, nullptr);
      });
      if (rc == SSH_AGAIN) return false;
      server_.Record(
          [&](Recorded& r) { ++(rc == SSH_OK ? r.requests_succeeded : r.requests_failed); });
      --asking_;
    }
    return true;
  }

  // Holds what is written to the connection back until it is uncorked, then sends it at once.
  void Cork(bool on) {
    const int flag = on ? 1 : 0;
    setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &flag, sizeof flag);
    corked_ = on;
  }

  void EndChannel() {
    ssh_channel_send_eof(channel_);
    ssh_channel_close(channel_);
    exited_ = true;
  }

  // Only sets the method list; the returned 1 has libssh send the failure reply that carries it.
  int Fail(ssh_message msg) {
    ssh_message_auth_set_methods(msg, Methods());
    return 1;
  }

  // Records before replying, so a client that knows it is logged in finds the record already
  // updated.
  int Succeed(ssh_message msg) {
    authed_ = true;
    server_.Record([](Recorded& r) { r.authenticated = true; });
    ssh_message_auth_reply_success(msg, 0);
    return 0;
  }

  void Log(const std::string& entry) {
    server_.Record([&](Recorded& r) { r.auth_log.push_back(entry); });
  }

  bool Authorized(ssh_key key) const {
    return std::any_of(authorized_.begin(), authorized_.end(),
                       [&](ssh_key k) { return ssh_key_cmp(k, key, SSH_KEY_CMP_PUBLIC) == 0; });
  }

  int Handle(ssh_message msg) {
    switch (ssh_message_type(msg)) {
      case SSH_REQUEST_AUTH:
        return HandleAuth(msg);
      case SSH_REQUEST_CHANNEL_OPEN:
        if (!authed_ || channel_ != nullptr || ssh_message_subtype(msg) != SSH_CHANNEL_SESSION)
          return 1;
        if (script_.open != Reply::kAccept) return script_.open == Reply::kNever ? 0 : 1;
        channel_ = ssh_message_channel_request_open_reply_accept(msg);
        return channel_ == nullptr ? 1 : 0;
      case SSH_REQUEST_CHANNEL:
        return HandleChannel(msg);
      default:
        return 1;
    }
  }

  int HandleAuth(ssh_message msg) {
    const char* user = ssh_message_auth_user(msg);
    const bool user_ok = user != nullptr && script_.user == user;
    switch (ssh_message_subtype(msg)) {
      case SSH_AUTH_METHOD_PASSWORD: {
        std::string pw = ssh_message_auth_password(msg);
        Log("password");
        // Recorded before it is judged, so wrong passwords show up as well.
        server_.Record([&](Recorded& r) { r.passwords.push_back(pw); });
        // The Methods test refuses even the right password while key_then_password still waits for
        // the key.
        if (user_ok && (Methods() & SSH_AUTH_METHOD_PASSWORD) && pw == script_.password)
          return Succeed(msg);
        return Fail(msg);
      }
      case SSH_AUTH_METHOD_PUBLICKEY: {
        const bool good = user_ok && (Methods() & SSH_AUTH_METHOD_PUBLICKEY) &&
                          Authorized(ssh_message_auth_pubkey(msg));
        // Without a signature the client is only asking whether the key would do. The reply
        // invites it to sign, and nothing is granted yet.
        if (ssh_message_auth_publickey_state(msg) == SSH_PUBLICKEY_STATE_NONE) {
          Log("publickey-probe");
          if (!good) return Fail(msg);
          ssh_message_auth_reply_pk_ok_simple(msg);
          return 0;
        }
        Log("publickey");
        // A known key is not enough: libssh must also have found the signature valid.
        if (!good || ssh_message_auth_publickey_state(msg) != SSH_PUBLICKEY_STATE_VALID)
          return Fail(msg);
        if (!script_.key_then_password) return Succeed(msg);
        // Must be set before Methods is called: with "publickey" and "password", the partial
        // success then names password alone.
        key_done_ = true;
        ssh_message_auth_set_methods(msg, Methods());
        ssh_message_auth_reply_success(msg, 1);
        return 0;
      }
      case SSH_AUTH_METHOD_INTERACTIVE:
        return HandleKbdint(msg, user_ok);
      default:
        Log("none");
        return Fail(msg);
    }
  }

  int HandleKbdint(ssh_message msg, bool user_ok) {
    // The request and the answers arrive with the same subtype; this call tells them apart.
    if (!ssh_message_auth_kbdint_is_response(msg)) {
      Log("keyboard-interactive");
      if (!user_ok || !(Methods() & SSH_AUTH_METHOD_INTERACTIVE) || script_.questions.empty())
        return Fail(msg);
      // Returning 0 without a reply marks the message as handled, so libssh sends nothing and the
      // client keeps waiting.
      if (script_.kbd_silent) return 0;
      empty_rounds_sent_ = 0;
      return AskKbdRound(msg);
    }
    Log("keyboard-interactive-answers");
    std::vector<std::string> answers;
    int n = ssh_userauth_kbdint_getnanswers(session_);
    for (int i = 0; i < n; ++i) answers.emplace_back(ssh_userauth_kbdint_getanswer(session_, i));
    server_.Record([&](Recorded& r) { r.kbd_answers.push_back(answers); });
    // With two empty rounds the counter is 1 and 2 after them, and both answers lead to another
    // round. The questions set it to 3, so the next answers are judged. With none, the questions
    // set it to 1 at once.
    if (empty_rounds_sent_ <= script_.empty_kbd_rounds) return AskKbdRound(msg);
    // The sizes are compared first, which keeps the index below within the questions.
    bool ok = answers.size() == script_.questions.size();
    for (size_t i = 0; ok && i < answers.size(); ++i)
      ok = answers[i] == script_.questions[i].answer;
    return ok ? Succeed(msg) : Fail(msg);
  }

  // The next round: an empty one while some are due, then the script's questions.
  int AskKbdRound(ssh_message msg) {
    std::vector<const char*> prompts;
    std::vector<char> echo;
    if (empty_rounds_sent_ < script_.empty_kbd_rounds) {
      ++empty_rounds_sent_;
    } else {
      empty_rounds_sent_ = script_.empty_kbd_rounds + 1;
      for (const auto& q : script_.questions) {
        prompts.push_back(q.text.c_str());
        echo.push_back(q.echo ? 1 : 0);
      }
    }
    ssh_message_auth_interactive_request(
        msg, script_.kbd_name.c_str(), script_.kbd_instruction.c_str(),
        static_cast<unsigned>(prompts.size()), prompts.data(), echo.data());
    return 0;
  }

  int HandleChannel(ssh_message msg) {
    switch (ssh_message_subtype(msg)) {
      case SSH_CHANNEL_REQUEST_PTY: {
        PtyRequest pty{ssh_message_channel_request_pty_term(msg),
                       ssh_message_channel_request_pty_width(msg),
                       ssh_message_channel_request_pty_height(msg)};
        server_.Record([&](Recorded& r) { r.pty = pty; });
        if (script_.pty != Reply::kAccept) return script_.pty == Reply::kNever ? 0 : 1;
        ssh_message_channel_request_reply_success(msg);
        return 0;
      }
      case SSH_CHANNEL_REQUEST_WINDOW_CHANGE: {
        PtyRequest size{{},
                        ssh_message_channel_request_pty_width(msg),
                        ssh_message_channel_request_pty_height(msg)};
        server_.Record([&](Recorded& r) { r.window_changes.push_back(size); });
        ssh_message_channel_request_reply_success(msg);
        return 0;
      }
      case SSH_CHANNEL_REQUEST_SHELL:
      case SSH_CHANNEL_REQUEST_EXEC:
        if (script_.shell_request != Reply::kAccept)
          return script_.shell_request == Reply::kNever ? 0 : 1;
        std::this_thread::sleep_for(script_.shell_delay);
        // The answer goes out with the script's first steps up to one that waits: a shell that
        // exits at once reaches the client in one read, while it still waits for this answer.
        Cork(true);
        shell_ = true;
        server_.Record([](Recorded& r) { r.shell_started = true; });
        ssh_message_channel_request_reply_success(msg);
        return 0;
      case SSH_CHANNEL_REQUEST_ENV:
        ssh_message_channel_request_reply_success(msg);
        return 0;
      default:
        return 1;
    }
  }

  void HandleGlobal(ssh_message msg) {
    if (ssh_message_subtype(msg) == SSH_GLOBAL_REQUEST_TCPIP_FORWARD &&
        script_.confirm_remote_forwards) {
      server_.Record([](Recorded& r) { ++r.remote_forwards_confirmed; });
      ssh_message_global_request_reply_success(msg, 8022);
      return;
    }
    if (ssh_message_subtype(msg) != SSH_GLOBAL_REQUEST_KEEPALIVE) {
      ssh_message_reply_default(msg);
      return;
    }
    server_.Record([](Recorded& r) { ++r.keepalives; });
    switch (script_.keepalive) {
      case GlobalReply::kSuccess:
        ssh_message_global_request_reply_success(msg, 0);
        break;
      case GlobalReply::kFailure:
        ssh_message_reply_default(msg);
        break;
      case GlobalReply::kNever:
        break;
    }
  }

  TestServer::Impl& server_;
  const ServerScript& script_;
  ssh_session session_;
  int fd_;
  std::vector<ssh_key> authorized_;
  bool key_done_ = false;
  bool authed_ = false;
  int empty_rounds_sent_ = 0;  // past emptyKbdRounds once the questions are out
  ssh_channel channel_ = nullptr;
  bool shell_ = false;
  bool exited_ = false;
  bool finished_ = false;
  bool dropped_ = false;
  bool corked_ = false;
  bool closed_seen_ = false;
  std::vector<Opening> opening_;
  int asking_ = 0;  // want-reply requests of the current step still to send or be answered
  size_t step_ = 0;
  std::string input_;
};

}  // namespace

void TestServer::Impl::AcceptLoop() {
  while (!stopping) {
    pollfd p{listen_fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept(listen_fd, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mu);
    ++rec.connections;
    const ino_t identity = Identity(fd);
    live_sockets.push_back({fd, identity});
    changed.notify_all();
    workers.emplace_back([this, fd, identity] { Serve(fd, identity); });
  }
}

void TestServer::Impl::Serve(int fd, ino_t identity) {
  ssh_session session = ssh_new();
  bool client_closed = true;
  {
    Conn conn(*this, session, fd);
    // Handlers go in before the key exchange: the client's first requests may arrive with it.
    ssh_set_auth_methods(session, conn.Methods());
    ssh_set_message_callback(session, &Conn::OnMessage, &conn);
    ssh_callbacks_struct callbacks{};
    callbacks.userdata = &conn;
    callbacks.global_request_function = &Conn::OnGlobal;
    ssh_callbacks_init(&callbacks);
    ssh_set_callbacks(session, &callbacks);
    if (ssh_bind_accept_fd(bind, session, fd) == SSH_OK &&
        ssh_handle_key_exchange(session) == SSH_OK) {
      client_closed = false;
      ssh_event event = ssh_event_new();
      ssh_event_add_session(event, session);
      while (!stopping) {
        if (ssh_event_dopoll(event, conn.Busy() ? 1 : 50) == SSH_ERROR ||
            (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) {
          client_closed = true;
          break;
        }
        const bool going = conn.Pump();
        conn.Uncork();
        if (!going) break;
      }
      ssh_event_remove_session(event, session);
      ssh_event_free(event);
      if (!client_closed && !conn.Dropped()) ssh_disconnect(session);
    }
  }
  {
    std::lock_guard lock(mu);
    std::erase_if(live_sockets, [&](const LiveSocket& live) {
      return live.fd == fd && live.identity == identity;
    });
  }
  // libssh closes the socket on some paths only; close it unless its number was freed already.
  ssh_free(session);
  if (Identity(fd) == identity) close(fd);
  Record([client_closed](Recorded& r) { r.client_closed = client_closed; });
}

TestServer::TestServer(ServerScript script) : impl_(std::make_shared<Impl>()) {
  impl_->script = std::move(script);
  // Called only for its exception: a misspelt method fails here in the test's thread, not later in
  // a worker, where it would end the process.
  for (const auto& m : impl_->script.methods) MethodFlag(m);

  ssh_key key = GenerateHostKey(impl_->script.host_key_type);
  host_key_ = KeyLine(key);
  impl_->bind = ssh_bind_new();
  // The bind takes the key over.
  if (ssh_bind_options_set(impl_->bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK)
    throw std::runtime_error("cannot use host key");

  impl_->listen_fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one, and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (impl_->listen_fd < 0 ||
      ::bind(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(impl_->listen_fd, 8) != 0 ||
      getsockname(impl_->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test server cannot listen");
  port_ = ntohs(addr.sin_port);
  // Started last, because an exception after this point would destroy a joinable thread and
  // terminate the program.
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->AcceptLoop(); });
}

TestServer::~TestServer() {
  impl_->stopping = true;
  impl_->accept_thread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mu);
    // Wakes handshakes that wait for a client that never finishes.
    for (const auto& live : impl_->live_sockets) {
      if (Identity(live.fd) == live.identity) shutdown(live.fd, SHUT_RDWR);
    }
    workers.swap(impl_->workers);
  }
  for (auto& t : workers) t.join();
}

Recorded TestServer::Recording() const {
  std::lock_guard lock(impl_->mu);
  return impl_->rec;
}

bool TestServer::WaitFor(const std::function<bool(const Recorded&)>& done,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  // `done` is tested before the first wait and after each wake-up. It runs with mu held, so it
  // must not call Recording.
  return impl_->changed.wait_for(lock, timeout, [&] { return done(impl_->rec); });
}

std::vector<ShellStep> FloodSteps(int count) {
  std::vector<ShellStep> steps;
  for (const char* type :
       {"session", "x11", "auth-agent@openssh.com", "forwarded-tcpip", "direct-tcpip"}) {
    steps.push_back(ShellStep::OpenChannels(type, count));
  }
  steps.push_back(ShellStep::WindowChanges(count));
  steps.push_back(ShellStep::AskChannel(count / 10));
  steps.push_back(ShellStep::AskGlobal(count / 10));
  steps.push_back(ShellStep::Send("flood-sent\r\n"));
  steps.push_back(ShellStep::Await("exit\r"));
  steps.push_back(ShellStep::Exit(0));
  return steps;
}

}  // namespace vesk::test
