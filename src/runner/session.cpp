#include "runner/session.hpp"

#include <memory>

#include "agent/keys.hpp"
#include "console/write.hpp"
#include "runner/hold_forwards.hpp"
#include "session/bridge.hpp"
#include "ssh/channel_loop.hpp"
#include "tunnel/forwards.hpp"

namespace vesk::runner {
namespace {

// How long the agent may take to list its keys for a server that may use them.
constexpr auto kAgentListLimit = std::chrono::seconds(5);

// The keys a server that may use the agent is offered, or nothing, with a line that says why.
std::shared_ptr<agent::AgentLogin> ForwardedAgent(const SessionWants& wants, int err) {
  if (!wants.agent_forward) return nullptr;
  auto login = agent::OpenAgentLogin(wants.agent_key_path, kAgentListLimit);
  if (!login) {
    (void)console::WriteAll(err, "agent 转发失败: " + login.error().Text() +
                                     ",远程主机上没有可用的 agent\n");
    return nullptr;
  }
  return std::make_shared<agent::AgentLogin>(std::move(*login));
}

// Why the session ended with its connection, or nothing when it did not: the first of the
// route's keepalives (outermost first, the session's own last) that gave up, else the cause the
// session's connection was lost by, when the session ended without an exit status.
std::string LossLine(const ssh::Client& connection, const SessionRoute& route,
                     const std::vector<std::unique_ptr<ssh::Keepalive>>& keepalives,
                     const Result<void>& end) {
  for (size_t i = 0; i < keepalives.size(); ++i) {
    if (!keepalives[i]->ServerSilent()) continue;
    const auto limit = std::chrono::round<std::chrono::seconds>(keepalives[i]->SilenceLimit());
    return i < route.hops.size()
               ? Format("跳板机 %s 已 %d 秒没有回应,连接已断开", route.hops[i].label, limit.count())
               : Format("服务器已 %d 秒没有回应,连接已断开", limit.count());
  }
  if (end || !end.error().Is(ErrorKind::kExitMissing)) return "";
  if (auto lost = connection.LostReason()) return "连接已断开: " + *lost;
  return "";
}

}  // namespace

Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings,
                        const SessionRoute& route, const SessionWants& wants) {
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

  std::optional<ssh::ChannelLoop> own_loop;
  ssh::EventLoop& loop = route.loop != nullptr ? *route.loop : own_loop.emplace();
  // Over the target's connection, whatever it runs over; declared after the loop, so that
  // every listener closes before it goes.
  std::shared_ptr<agent::AgentLogin> agent =
      wants.forward_only ? nullptr : ForwardedAgent(wants, settings.console.err);
  const bool agent_forward = agent != nullptr;
  auto [forwards, working] = tunnel::SetUpForwards(connection, loop, wants.forwards,
                                                   std::move(agent), settings.console.out,
                                                   settings.console.err);
  Result<void> end;
  if (!wants.forward_only) {
    end = session::Bridge(connection, loop, {std::move(keepalive_timer)}, settings.console, clock,
                          settings.start_step_limit, agent_forward);
  } else if (working == 0) {
    end = Fail("没有可用的端口转发");
  } else {
    (void)console::WriteAll(settings.console.out, "端口转发已建立,按 Ctrl+C 结束\n");
    end = HoldForwards(connection, loop, {std::move(keepalive_timer)}, clock);
  }
  forwards.reset();
  // The session then ends as any lost connection does; this says why.
  if (const std::string loss = LossLine(connection, route, keepalives, end); !loss.empty()) {
    (void)console::WriteAll(settings.console.err, "\n" + loss + "\n");
  }
  return end;
}

}  // namespace vesk::runner
