#include "runner/commands.hpp"

#include <optional>

#include "base/files.hpp"
#include "model/connection.hpp"
#include "runner/console_out.hpp"
#include "runner/session_loop.hpp"
#include "store/store.hpp"

namespace vesk::runner {
namespace {

// The settings file's path, or nothing after printing why.
std::optional<std::string> SettingsPath() {
  Result<std::string> path = store::DefaultPath();
  if (!path) {
    PrintErr(path.error().Text() + "\n");
    return std::nullopt;
  }
  return *path;
}

}  // namespace

int runConnect(const std::string& id) {
  const std::optional<std::string> path = SettingsPath();
  if (!path) return 1;
  store::Store st = store::New(*path);
  Result<store::Config> settings = st.Load();
  if (!settings) {
    PrintErr(settings.error().Text() + "\n");
    return 1;
  }
  const int index = settings->Find(id);
  if (index < 0) {
    PrintErr("连接不存在(可能已被删除): " + id + "\n");
    return 1;
  }
  const model::Connection conn = settings->Connections[static_cast<size_t>(index)];
  // The time goes onto the file as it is then, should another process have saved it meanwhile.
  auto record = [st = std::move(st), cfg = std::move(*settings), id]() mutable {
    const auto now = model::Now();
    return st.Update(cfg, [&](store::Config& latest) {
      if (const int at = latest.Find(id); at >= 0) {
        latest.Connections[static_cast<size_t>(at)].LastConnectedAt = now;
      }
    });
  };
  return sessionLoop({DirOf(*path), std::move(record)}, conn);
}

int runQuick(const std::string& target) {
  Result<model::Connection> conn = model::ParseTarget(target);
  if (!conn) {
    PrintErr("目标格式错误: " + conn.error().Text() + "\n");
    return 1;
  }
  const std::optional<std::string> path = SettingsPath();
  if (!path) return 1;
  return sessionLoop({DirOf(*path), {}}, *conn);
}

}  // namespace vesk::runner
