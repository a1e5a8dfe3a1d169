#include "session/bridge.hpp"

#include <cstdlib>
#include <string>

#include "console/raw_mode.hpp"
#include "console/reset.hpp"
#include "session/pump.hpp"
#include "session/resize.hpp"

namespace vesk::session {
namespace {

constexpr console::Size kFallbackSize{80, 24};

std::string TerminalType() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' ? term : "xterm-256color";
}

}  // namespace

Result<void> Bridge(ssh::Channel& session, ssh::EventLoop& loop, std::vector<Timer> timers,
                    console::Console console, const Clock& clock) {
  auto raw = console::RawMode::Enter(console.in, console.out);
  if (!raw) return Fail(Error::Wrap(raw.error(), "进入终端 raw 模式失败: %w"));

  const console::Size size = console::ConsoleSize(console.out).value_or(kFallbackSize);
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
  console::ResetConsole(console.out);
  return end;
}

}  // namespace vesk::session
