#include "ssh/channel.hpp"

#include <libssh/libssh.h>

#include <algorithm>
#include <utility>

#include "ssh/error_text.hpp"

namespace vesk::ssh {
namespace {

Error ChannelError(ssh_channel channel) {
  return SshError(ssh_channel_get_session(channel));
}

}  // namespace

Channel::Channel(Channel&& other) noexcept
    : channel_(std::exchange(other.channel_, nullptr)), closed_(std::move(other.closed_)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    Release();
    channel_ = std::exchange(other.channel_, nullptr);
    closed_ = std::move(other.closed_);
  }
  return *this;
}

Channel::~Channel() {
  Release();
}

void Channel::Release() {
  if (channel_ != nullptr && closed_ && !*closed_) ssh_channel_free(channel_);
  channel_ = nullptr;
}

Result<void> Channel::RequestPty(const std::string& term, int cols, int rows) {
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
  if (rc != SSH_OK) return Fail(ChannelError(channel_));
  return {};
}

void Channel::RequestEnv(const std::string& name, const std::string& value) {
  ssh_channel_request_env(channel_, name.c_str(), value.c_str());
}

Result<void> Channel::RequestShell() {
  if (ssh_channel_request_shell(channel_) != SSH_OK) return Fail(ChannelError(channel_));
  return {};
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

size_t Channel::Held(bool from_err) {
  const int n = ssh_channel_poll(channel_, from_err ? 1 : 0);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t Channel::ReadHeld(bool from_err, char* into, size_t room) {
  const int n = ssh_channel_read_nonblocking(channel_, into, static_cast<uint32_t>(room),
                                             from_err ? 1 : 0);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void Channel::SendEof() {
  ssh_channel_send_eof(channel_);
}

bool Channel::Ended() const {
  if (*closed_ || ssh_channel_is_closed(channel_) != 0) return true;
  return (ssh_get_status(ssh_channel_get_session(channel_)) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

}  // namespace vesk::ssh
