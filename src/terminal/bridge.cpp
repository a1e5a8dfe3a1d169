#include "terminal/bridge.hpp"

#include "terminal/console_reset.hpp"
#include "terminal/raw_mode.hpp"
#include "terminal/session_pump.hpp"

namespace vesk::terminal {

Result<void> Bridge(sshclient::Client& connection, std::vector<Timer> timers, Console console,
                    std::chrono::milliseconds step_limit) {
  auto raw = RawMode::Enter(console.in, console.out);
  if (!raw) return Fail(Error::Wrap(raw.error(), "进入终端 raw 模式失败: %w"));

  auto shell = StartShell(connection, console, step_limit);
  if (!shell) return Fail(shell.error());
  timers.push_back(watchResize(shell->channel, console.out));
  Result<void> end = SessionPump(shell->channel, console, std::move(timers),
                                 std::move(shell->input), std::move(shell->typed_ahead))
                         .Run();
  // However the session ended, and while the console still takes escape sequences (a Windows
  // console only in this mode).
  ResetConsole(console.out);
  return end;
}

}  // namespace vesk::terminal
