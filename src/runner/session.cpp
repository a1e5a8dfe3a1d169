#include "runner/session.hpp"

#include "base/fd_io.hpp"
#include "runner/hold_forwards.hpp"
#include "ssh/channel_loop.hpp"
#include "platform/locale_env.hpp"
#include "session/bridge.hpp"
#include "tunnel/forwards.hpp"

namespace vesk::runner {
namespace {

Result<void> RunShell(ssh::Client& connection, ssh::EventLoop& loop,
                      session::Timer keepalive_timer, const SessionSettings& settings,
                      const Clock& clock) {
  Result<ssh::Channel> session = connection.OpenSession();
  if (!session) return Fail(Error::Wrap(session.error(), "创建会话失败: %w"));
  // The remote shell speaks the user's language where the server accepts it.
  for (const auto& [name, value] : platform::LocaleEnvironment()) session->RequestEnv(name, value);
  return session::Bridge(*session, loop, {std::move(keepalive_timer)}, settings.console, clock);
}

}  // namespace

Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings,
                        const SessionWants& wants) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  const Clock& clock = SteadyClock();
  ssh::Keepalive keepalive(connection, settings.keepalive_interval, clock);
  session::Timer keepalive_timer = session::EveryFromNow(
      clock, settings.keepalive_interval, [&keepalive] { return keepalive.Tick(); });

  if (wants.agent_forward) {
    // Asked for in the record but not offered yet: the user must know the remote side has none.
    (void)WriteAllFd(settings.console.err, "agent 转发暂不支持,远程主机上没有可用的 agent\n");
  }
  ssh::ChannelLoop loop;
  // Declared after the loop, so that every listener closes before it goes.
  auto [forwards, working] = tunnel::SetUpForwards(connection, loop, wants.forwards,
                                                   settings.console.out, settings.console.err);
  Result<void> end;
  if (!wants.forward_only) {
    end = RunShell(connection, loop, std::move(keepalive_timer), settings, clock);
  } else if (working == 0) {
    end = Fail("没有可用的端口转发");
  } else {
    (void)WriteAllFd(settings.console.out, "端口转发已建立,按 Ctrl+C 结束\n");
    end = HoldForwards(connection, loop, {std::move(keepalive_timer)}, clock);
  }
  forwards.reset();
  if (keepalive.ServerSilent()) {
    const auto limit = std::chrono::round<std::chrono::seconds>(keepalive.SilenceLimit());
    // The session then ends as any lost connection does; this says why.
    (void)WriteAllFd(settings.console.err,
                     Format("\n服务器已 %d 秒没有回应,连接已断开\n", limit.count()));
  }
  return end;
}

}  // namespace vesk::runner
