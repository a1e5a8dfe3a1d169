#include "runner/session.hpp"

#include <memory>

#include "base/fd_io.hpp"
#include "platform/locale_env.hpp"
#include "session/bridge.hpp"
#include "ssh/channel_loop.hpp"

namespace vesk::runner {

Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings,
                        const SessionRoute& route) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  // One timer serves every connection, the outermost first: when a hop falls silent, the
  // connections inside it do too, and the hop is the one to name.
  const Clock& clock = SteadyClock();
  std::vector<std::unique_ptr<ssh::Keepalive>> keepalives;
  for (const SessionHop& hop : route.hops) {
    keepalives.push_back(
        std::make_unique<ssh::Keepalive>(*hop.client, settings.keepalive_interval, clock));
  }
  keepalives.push_back(
      std::make_unique<ssh::Keepalive>(connection, settings.keepalive_interval, clock));
  session::Timer keepalive_timer =
      session::EveryFromNow(clock, settings.keepalive_interval, [&keepalives] {
        for (const auto& keepalive : keepalives) {
          if (!keepalive->Tick()) return false;
        }
        return true;
      });

  Result<ssh::Channel> session = connection.OpenSession();
  if (!session) return Fail(Error::Wrap(session.error(), "创建会话失败: %w"));
  // The remote shell speaks the user's language where the server accepts it.
  for (const auto& [name, value] : platform::LocaleEnvironment()) session->RequestEnv(name, value);
  std::optional<ssh::ChannelLoop> own_loop;
  ssh::EventLoop& loop = route.loop != nullptr ? *route.loop : own_loop.emplace();
  Result<void> end =
      session::Bridge(*session, loop, {std::move(keepalive_timer)}, settings.console, clock);
  for (size_t i = 0; i < keepalives.size(); ++i) {
    if (!keepalives[i]->ServerSilent()) continue;
    const auto limit = std::chrono::round<std::chrono::seconds>(keepalives[i]->SilenceLimit());
    // The session then ends as any lost connection does; this says why.
    const std::string line = i < route.hops.size()
                                 ? Format("\n跳板机 %s 已 %d 秒没有回应,连接已断开\n",
                                          route.hops[i].label, limit.count())
                                 : Format("\n服务器已 %d 秒没有回应,连接已断开\n", limit.count());
    (void)WriteAllFd(settings.console.err, line);
    break;
  }
  return end;
}

}  // namespace vesk::runner
