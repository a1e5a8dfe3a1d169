#include "runner/session.hpp"

#include "base/fd_io.hpp"
#include "session/bridge.hpp"

namespace vesk::runner {
namespace {

// Why a connection that was lost took the session with it, or nothing when it was not lost.
std::string LossText(const ssh::Client& connection, const ssh::Keepalive& keepalive) {
  if (keepalive.ServerSilent()) {
    const auto silent = std::chrono::round<std::chrono::seconds>(keepalive.SilentFor());
    return Format("服务器已 %d 秒没有回应,连接已断开", silent.count());
  }
  if (auto lost = connection.LostReason()) return "连接已断开: " + *lost;
  return "";
}

}  // namespace

Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings) {
  // The keepalive's first tick is one interval after this point, before the session opens.
  ssh::Keepalive keepalive(connection, settings.keepalive_interval);
  std::vector<session::Timer> timers;
  timers.push_back(session::EveryFromNow(settings.keepalive_interval,
                                         [&keepalive] { return keepalive.Tick(); }));
  timers.push_back(session::EveryFromNow(ssh::Keepalive::kListenInterval, [&keepalive] {
    keepalive.Listen();
    return true;
  }));
  Result<void> end =
      session::Bridge(connection, std::move(timers), settings.console, settings.start_step_limit);
  if (!end && end.error().Is(ErrorKind::kExitMissing)) {
    // The session then ends as any lost connection does; this says why.
    if (const std::string loss = LossText(connection, keepalive); !loss.empty()) {
      (void)WriteAllFd(settings.console.err, "\n" + loss + "\n");
    }
  }
  return end;
}

}  // namespace vesk::runner
