#include "runner/session.hpp"

#include "base/fd_io.hpp"
#include "platform/locale_env.hpp"
#include "session/bridge.hpp"

namespace vesk::runner {

Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  ssh::Keepalive keepalive(connection, settings.keepalive_interval);
  session::Timer keepalive_timer =
      session::EveryFromNow(settings.keepalive_interval, [&keepalive] { return keepalive.Tick(); });

  Result<ssh::Channel> session = connection.OpenSession();
  if (!session) return Fail(Error::Wrap(session.error(), "创建会话失败: %w"));
  // The remote shell speaks the user's language where the server accepts it.
  for (const auto& [name, value] : platform::LocaleEnvironment()) session->RequestEnv(name, value);
  Result<void> end = session::Bridge(*session, {std::move(keepalive_timer)}, settings.console);
  if (keepalive.ServerSilent()) {
    const auto limit = std::chrono::round<std::chrono::seconds>(keepalive.SilenceLimit());
    // The session then ends as any lost connection does; this says why.
    (void)WriteAllFd(settings.console.err,
                     Format("\n服务器已 %d 秒没有回应,连接已断开\n", limit.count()));
  }
  return end;
}

}  // namespace vesk::runner
