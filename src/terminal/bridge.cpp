/*
 * Connects the local console to a remote shell: raw mode first, then a PTY of the console's size,
 * the shell, and a pump that runs until the session ends. A failed setup step returns its wrapped
 * error before the pump starts. The pump's result is held across the console reset.
 */
#include "terminal/bridge.hpp"

#include <cstdlib>
#include <string>

#include "terminal/console_reset.hpp"
#include "terminal/raw_mode.hpp"
#include "terminal/resize.hpp"
#include "terminal/session_pump.hpp"

namespace vesk::terminal {
namespace {

constexpr Size kFallbackSize{80, 24};

std::string TerminalType() {
  const char* term = std::getenv("TERM");
  // An empty TERM counts as unset.
  return term != nullptr && *term != '\0' ? term : "xterm-256color";
}

}  // namespace

Result<void> Bridge(sshclient::Channel& session, sshclient::EventLoop& loop,
                    std::vector<Timer> timers, Console console, const Clock& clock) {
  // Stays in scope to the end, so the early returns below also give the console its mode back.
  auto raw = RawMode::Enter(console.in, console.out);
  if (!raw) return Fail(Error::Wrap(raw.error(), "进入终端 raw 模式失败: %w"));

  const Size size = ConsoleSize(console.out).value_or(kFallbackSize);
  if (auto pty = session.RequestPty(TerminalType(), size.cols, size.rows); !pty) {
    return Fail(Error::Wrap(pty.error(), "请求 PTY 失败: %w"));
  }
  if (auto shell = session.RequestShell(); !shell) {
    return Fail(Error::Wrap(shell.error(), "打开 shell 失败: %w"));
  }
  timers.push_back(watchResize(clock, session, console.out));
  Result<void> end = SessionPump(session, loop, clock, console, std::move(timers)).Run();
  // However the session ended, and while the console still takes escape sequences (a Windows
  // console only in this mode).
  ResetConsole(console.out);
  return end;
}

}  // namespace vesk::terminal
