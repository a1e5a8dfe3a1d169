#include "runner/session.hpp"

#include "terminal/bridge.hpp"

namespace vesk::runner {

Result<void> RunSession(sshclient::Client& connection, const SessionSettings& settings) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  sshclient::Keepalive keepalive(connection);
  terminal::Timer keepalive_timer =
      terminal::EveryFromNow(settings.keepalive_interval, [&keepalive] { keepalive.Tick(); });

  Result<sshclient::Channel> session = connection.OpenSession();
  if (!session) return Fail(Error::Wrap(session.error(), "创建会话失败: %w"));
  return terminal::Bridge(*session, {std::move(keepalive_timer)}, settings.console);
}

}  // namespace vesk::runner
