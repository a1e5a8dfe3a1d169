#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "ssh/channel_io.hpp"

struct ssh_channel_struct;

namespace vesk::ssh {

// A "session" channel of a Client. libssh frees every channel when its connection closes, so
// the handle frees its channel only while the connection is still open.
class Channel final : public ChannelIo {
 public:
  Channel(ssh_channel_struct* channel, std::shared_ptr<const bool> connection_closed);
  Channel(Channel&& other) noexcept;
  Channel& operator=(Channel&& other) noexcept;
  ~Channel() override;

  // The libssh channel, for this library's own loop and for tests that drive libssh by hand.
  ssh_channel_struct* Get() const { return channel_; }

  // The requests below go out at the first call; while the connection is non-blocking (a
  // ChannelLoop's), each later call looks for the answer without waiting: true once the server
  // agreed, false while its answer is still out, an error when it refused or the connection
  // failed. A blocking connection waits for the answer.
  // Opens the session channel (one from Client::NewChannel).
  Result<bool> Open();
  // "pty-req" for a terminal of type `term` and the size; with libssh 0.11 it carries ECHO on
  // and 14400 baud, and never the local terminal's modes.
  Result<bool> RequestPty(const std::string& term, int cols, int rows);
  // "env" with want-reply; a server may refuse any variable, which harms nothing and counts as
  // an answer.
  Result<bool> RequestEnv(const std::string& name, const std::string& value);
  Result<bool> RequestShell();
  // "auth-agent-req@openssh.com": the server may then open agent channels to the client. A
  // refusal fails with "服务器拒绝了 agent 转发".
  Result<bool> RequestAgentForward();
  // Opens a new channel as "direct-tcpip" to `host`:`port` without waiting on a connection in a
  // loop: false while the server's answer is still to come (call again after a turn). A refusal
  // says why in Chinese with the server's own reason.
  Result<bool> OpenForward(const std::string& host, int port);
  // "window-change"; its outcome is not worth ending a session for, so none is told.
  void ChangePtySize(int cols, int rows);

  ssh_session_struct* Connection() const override;
  void Listen(ChannelListener* listener) override;
  size_t SendNow(const char* data, size_t len) override;
  size_t Held(bool from_err) override;
  size_t ReadHeld(bool from_err, char* into, size_t room) override;
  void SendEof() override;
  void Close() override;
  bool Ended() const override;
  std::optional<Error> Breach() const override;

 private:
  struct Callbacks;
  void Release();
  void TellEarlyEof();

  ssh_channel_struct* channel_;
  std::shared_ptr<const bool> closed_;
  // libssh keeps a pointer to them for as long as they are registered; nullptr while nobody
  // listens.
  std::unique_ptr<Callbacks> callbacks_;
};

}  // namespace vesk::ssh
