#include "session/bridge.hpp"

#include "console/raw_mode.hpp"
#include "console/reset.hpp"
#include "session/pump.hpp"
#include "session/resize.hpp"

namespace vesk::session {

Result<void> Bridge(ssh::Client& connection, ssh::EventLoop& loop, std::vector<Timer> timers,
                    console::Console console, const Clock& clock,
                    std::chrono::milliseconds step_limit, bool agent_forward) {
  auto raw = console::RawMode::Enter(console.in, console.out);
  if (!raw) return Fail(Error::Wrap(raw.error(), "进入终端 raw 模式失败: %w"));

  auto shell = StartShell(connection, loop, clock, console, timers, step_limit, agent_forward);
  if (!shell) return Fail(shell.error());
  timers.push_back(watchResize(clock, shell->channel, console.out));
  Result<void> end = SessionPump(shell->channel, loop, clock, console, std::move(timers),
                                 std::move(shell->input), std::move(shell->typed_ahead),
                                 std::move(shell->heard))
                         .Run();
  // However the session ended, and while the console still takes escape sequences (a Windows
  // console only in this mode).
  console::ResetConsole(console.out);
  return end;
}

}  // namespace vesk::session
