#include "ssh/channel.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "ssh/called_back.hpp"
#include "ssh/error_text.hpp"

namespace vesk::ssh {
namespace {

Error ChannelError(ssh_channel channel) {
  return SshError(ssh_channel_get_session(channel));
}

Result<bool> Answered(ssh_channel channel, int rc) {
  if (rc == SSH_AGAIN) return false;
  if (rc != SSH_OK) return Fail(ChannelError(channel));
  return true;
}

// What libssh calls back with: the listener, and whether it heard the end already (an end
// that came before anyone listened is told once the held output is read).
struct Listening {
  ssh_channel_callbacks_struct table{};
  ChannelListener* listener = nullptr;
  bool eof_told = false;
};

ChannelListener& ListenerOf(void* listening) {
  return *static_cast<Listening*>(listening)->listener;
}

int OnData(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* listening) {
  CalledBack called;
  return static_cast<int>(ListenerOf(listening).OnOutput(
      is_stderr != 0, static_cast<const char*>(data), len));
}

void OnExitStatus(ssh_session, ssh_channel, int status, void* listening) {
  CalledBack called;
  ListenerOf(listening).OnExitStatus(status);
}

void OnExitSignal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*,
                  void* listening) {
  CalledBack called;
  ListenerOf(listening).OnExitSignal(signal != nullptr ? signal : "");
}

void OnEof(ssh_session, ssh_channel, void* listening) {
  CalledBack called;
  static_cast<Listening*>(listening)->eof_told = true;
  ListenerOf(listening).OnEof();
}

}  // namespace

struct Channel::Callbacks : Listening {};

Channel::Channel(ssh_channel channel, std::shared_ptr<const bool> connection_closed)
    : channel_(channel), closed_(std::move(connection_closed)) {}

Channel::Channel(Channel&& other) noexcept
    : channel_(std::exchange(other.channel_, nullptr)),
      closed_(std::move(other.closed_)),
      callbacks_(std::move(other.callbacks_)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    Release();
    channel_ = std::exchange(other.channel_, nullptr);
    closed_ = std::move(other.closed_);
    callbacks_ = std::move(other.callbacks_);
  }
  return *this;
}

Channel::~Channel() {
  Release();
}

void Channel::Release() {
  if (channel_ != nullptr && closed_ && !*closed_) {
    Listen(nullptr);
    ssh_channel_free(channel_);
  }
  channel_ = nullptr;
  callbacks_.reset();
}

ssh_session_struct* Channel::Connection() const {
  return ssh_channel_get_session(channel_);
}

void Channel::Listen(ChannelListener* listener) {
  if (callbacks_) {
    if (!*closed_) ssh_remove_channel_callbacks(channel_, &callbacks_->table);
    callbacks_.reset();
  }
  if (listener == nullptr) return;
  callbacks_ = std::make_unique<Callbacks>();
  ssh_channel_callbacks_struct& table = callbacks_->table;
  callbacks_->listener = listener;
  table.userdata = callbacks_.get();
  table.channel_data_function = OnData;
  table.channel_eof_function = OnEof;
  table.channel_exit_status_function = OnExitStatus;
  table.channel_exit_signal_function = OnExitSignal;
  ssh_callbacks_init(&table);
  ssh_add_channel_callbacks(channel_, &table);
}

Result<bool> Channel::Open() {
  return Answered(channel_, ssh_channel_open_session(channel_));
}

Result<bool> Channel::RequestPty(const std::string& term, int cols, int rows) {
#if LIBSSH_VERSION_INT >= SSH_VERSION_INT(0, 11, 0)
  // ECHO on and 14400 baud both ways; the server's defaults for the rest. Never the local
  // modes: the console is raw by now and the remote side would not echo.
  static constexpr unsigned char kModes[] = {
      53,  0, 0, 0x00, 0x01,  // ECHO 1
      128, 0, 0, 0x38, 0x40,  // TTY_OP_ISPEED 14400
      129, 0, 0, 0x38, 0x40,  // TTY_OP_OSPEED 14400
      0,                      // TTY_OP_END
  };
  const int rc =
      ssh_channel_request_pty_size_modes(channel_, term.c_str(), cols, rows, kModes, sizeof kModes);
#else
  // libssh 0.10 sends no terminal modes at all, so the server's defaults apply to every mode.
  const int rc = ssh_channel_request_pty_size(channel_, term.c_str(), cols, rows);
#endif
  return Answered(channel_, rc);
}

Result<bool> Channel::RequestEnv(const std::string& name, const std::string& value) {
  const int rc = ssh_channel_request_env(channel_, name.c_str(), value.c_str());
  if (rc == SSH_ERROR &&
      ssh_get_error_code(ssh_channel_get_session(channel_)) == SSH_REQUEST_DENIED)
    return true;
  return Answered(channel_, rc);
}

Result<bool> Channel::RequestAgentForward() {
  const int rc = ssh_channel_request_auth_agent(channel_);
  if (rc == SSH_ERROR &&
      ssh_get_error_code(ssh_channel_get_session(channel_)) == SSH_REQUEST_DENIED)
    return Fail("服务器拒绝了 agent 转发");
  return Answered(channel_, rc);
}

Result<bool> Channel::RequestShell() {
  return Answered(channel_, ssh_channel_request_shell(channel_));
}

Result<bool> Channel::OpenForward(const std::string& host, int port) {
  // The originator is what OpenSSH sends for a jump: nothing listens for it.
  return Answered(channel_, ssh_channel_open_forward(channel_, host.c_str(), port, "127.0.0.1", 0));
}

void Channel::ChangePtySize(int cols, int rows) {
  ssh_channel_change_pty_size(channel_, cols, rows);
}

size_t Channel::SendNow(const char* data, size_t len) {
  // Never more than the window holds: a write that had to wait would block the loop.
  const size_t room = std::min<size_t>(len, ssh_channel_window_size(channel_));
  if (room == 0) return 0;
  const int n = ssh_channel_write(channel_, data, static_cast<uint32_t>(room));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Both only look for news while the channel holds none of the stream: ssh_channel_poll and
// ssh_channel_read_nonblocking of libssh 0.11 handle packets first every time, which hands new
// output to the listener from inside the read and leaves less to read than was held.
size_t Channel::Held(bool from_err) {
  const int n = ssh_channel_poll_timeout(channel_, 0, from_err ? 1 : 0);
  TellEarlyEof();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t Channel::ReadHeld(bool from_err, char* into, size_t room) {
  const int n =
      ssh_channel_read_timeout(channel_, into, static_cast<uint32_t>(room), from_err ? 1 : 0, 0);
  TellEarlyEof();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// A channel the server opened may get its end before anyone listens (while its socket is being
// dialed); libssh then tells no one, and reports it only once nothing is held.
void Channel::TellEarlyEof() {
  if (!callbacks_ || callbacks_->eof_told || *closed_ || ssh_channel_is_eof(channel_) == 0) return;
  callbacks_->eof_told = true;
  callbacks_->listener->OnEof();
}

void Channel::SendEof() {
  ssh_channel_send_eof(channel_);
}

void Channel::Close() {
  ssh_channel_close(channel_);
}

std::optional<Error> Channel::Breach() const {
#if LIBSSH_VERSION_INT >= SSH_VERSION_INT(0, 11, 0)
  // libssh 0.11 drops data beyond the window and says so only in the session's error.
  ssh_session session = ssh_channel_get_session(channel_);
  if (ssh_get_error_code(session) == SSH_FATAL &&
      std::string_view(ssh_get_error(session)) == "Window exceeded") {
    return Error("服务器发送的数据超出了会话窗口(违反 SSH 协议)");
  }
#endif
  // libssh 0.10 keeps such data: the bridge bounds what the channel may hold.
  return std::nullopt;
}

bool Channel::Ended() const {
  if (*closed_ || ssh_channel_is_closed(channel_) != 0) return true;
  return (ssh_get_status(ssh_channel_get_session(channel_)) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

}  // namespace vesk::ssh
