#include "runner/session.hpp"

#include <memory>

#include "terminal/bridge.hpp"

namespace vesk::runner {

Result<void> runSession(ssh_session connection, const SessionSettings& settings) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  sshclient::Keepalive keepalive(connection);
  terminal::Timer keepaliveTimer =
      terminal::EveryFromNow(settings.keepaliveInterval, [&keepalive] { keepalive.Tick(); });

  std::unique_ptr<ssh_channel_struct, decltype(&ssh_channel_free)> session(
      ssh_channel_new(connection), &ssh_channel_free);
  if (!session || ssh_channel_open_session(session.get()) != SSH_OK) {
    return Fail(Error::Wrap(Error(ssh_get_error(connection)), "创建会话失败: %w"));
  }
  return terminal::Bridge(session.get(), {std::move(keepaliveTimer)}, settings.console);
}

}  // namespace vesk::runner
