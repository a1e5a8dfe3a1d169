#include "terminal/bridge.hpp"

#include <cstdlib>
#include <string>

#include "terminal/raw_mode.hpp"
#include "terminal/resize.hpp"
#include "terminal/session_pump.hpp"

namespace vesk::terminal {
namespace {

constexpr Size kFallbackSize{80, 24};

std::string terminalType() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' ? term : "xterm-256color";
}

Error sshError(ssh_channel channel) {
  return Error(ssh_get_error(ssh_channel_get_session(channel)));
}

int requestPty(ssh_channel channel, const std::string& term, Size size) {
#if LIBSSH_VERSION_INT >= SSH_VERSION_INT(0, 11, 0)
  // ECHO on and 14400 baud both ways; the server's defaults for the rest. Never the local
  // modes: the console is raw by now and the remote side would not echo.
  static constexpr unsigned char kModes[] = {
      53,  0, 0, 0x00, 0x01,  // ECHO 1
      128, 0, 0, 0x38, 0x40,  // TTY_OP_ISPEED 14400
      129, 0, 0, 0x38, 0x40,  // TTY_OP_OSPEED 14400
      0,                      // TTY_OP_END
  };
  return ssh_channel_request_pty_size_modes(channel, term.c_str(), size.cols, size.rows, kModes,
                                            sizeof kModes);
#else
  // libssh 0.10 sends no terminal modes at all, so the server's defaults apply to every mode.
  return ssh_channel_request_pty_size(channel, term.c_str(), size.cols, size.rows);
#endif
}

}  // namespace

Result<void> Bridge(ssh_channel session, std::vector<Timer> timers, Console console) {
  auto raw = RawMode::Enter(console.in);
  if (!raw) return Fail(Error::Wrap(raw.error(), "进入终端 raw 模式失败: %w"));

  const Size size = ConsoleSize(console.out).value_or(kFallbackSize);
  if (requestPty(session, terminalType(), size) != SSH_OK) {
    return Fail(Error::Wrap(sshError(session), "请求 PTY 失败: %w"));
  }
  if (ssh_channel_request_shell(session) != SSH_OK) {
    return Fail(Error::Wrap(sshError(session), "打开 shell 失败: %w"));
  }
  timers.push_back(watchResize(session, console.out));
  return SessionPump(session, console, std::move(timers)).Run();
}

}  // namespace vesk::terminal
