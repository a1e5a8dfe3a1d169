#include "runner/commands.hpp"

#include <optional>

#include "base/files.hpp"
#include "console/print.hpp"
#include "model/connection.hpp"
#include "model/jump_chain.hpp"
#include "runner/session_loop.hpp"
#include "store/store.hpp"

namespace vesk::runner {
namespace {

// The settings file's path, or nothing after printing why.
std::optional<std::string> SettingsPath() {
  Result<std::string> path = store::DefaultPath();
  if (!path) {
    console::PrintErr(path.error().Text() + "\n");
    return std::nullopt;
  }
  return *path;
}

}  // namespace

int runConnect(const std::string& id, const SessionSettings& settings) {
  const std::optional<std::string> path = SettingsPath();
  if (!path) return 1;
  // Only the one connection is kept: the file may hold a hundred thousand.
  Result<std::optional<model::Connection>> conn = store::New(*path).LoadConnection(id);
  if (!conn) {
    console::PrintErr(conn.error().Text() + "\n");
    return 1;
  }
  if (!*conn) {
    console::PrintErr("连接不存在(可能已被删除): " + id + "\n");
    return 1;
  }
  // The hops come from the file as a whole, found and checked before any network traffic.
  std::vector<model::Connection> hops;
  if (!(*conn)->jump.empty()) {
    Result<store::Config> cfg = store::New(*path).Load();
    if (!cfg) {
      console::PrintErr(cfg.error().Text() + "\n");
      return 1;
    }
    auto resolved = model::ResolveJumps(cfg->Connections, **conn);
    if (!resolved) {
      console::PrintErr(resolved.error().Text() + "\n");
      return 1;
    }
    hops = std::move(*resolved);
  }
  // The time goes onto the file as it is then, with whatever another process saved meanwhile.
  auto record = [path = *path, id]() {
    const auto now = model::Now();
    return store::New(path).UpdateConnection(
        id, [&](model::Connection& conn) { conn.LastConnectedAt = now; });
  };
  return sessionLoop({DirOf(*path), std::move(record), settings, std::move(hops)},
                     std::move(**conn));
}

int runQuick(const std::string& target, const SessionSettings& settings) {
  Result<model::Connection> conn = model::ParseTarget(target);
  if (!conn) {
    console::PrintErr("目标格式错误: " + conn.error().Text() + "\n");
    return 1;
  }
  const std::optional<std::string> path = SettingsPath();
  if (!path) return 1;
  return sessionLoop({DirOf(*path), {}, settings, {}}, *conn);
}

}  // namespace vesk::runner
