#include "runner/session.hpp"

#include "terminal/bridge.hpp"

namespace vesk::runner {

Result<void> runSession(sshclient::Client& connection, const SessionSettings& settings) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  sshclient::Keepalive keepalive(connection);
  terminal::Timer keepaliveTimer =
      terminal::EveryFromNow(settings.keepaliveInterval, [&keepalive] { keepalive.Tick(); });

  Result<sshclient::Channel> session = connection.OpenSession();
  if (!session) return Fail(Error::Wrap(session.error(), "创建会话失败: %w"));
  return terminal::Bridge(*session, {std::move(keepaliveTimer)}, settings.console);
}

}  // namespace vesk::runner
