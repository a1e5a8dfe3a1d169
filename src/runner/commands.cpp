#include "runner/commands.hpp"

#include "model/connection.hpp"
#include "runner/console_out.hpp"
#include "runner/session_loop.hpp"
#include "store/store.hpp"

namespace vesk::runner {

int runConnect(const std::string& id) {
  Result<std::string> path = store::DefaultPath();
  if (!path) {
    PrintErr(path.error().Text() + "\n");
    return 1;
  }
  const store::Store st = store::New(*path);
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
  return sessionLoop(index, &st, &*settings, conn);
}

int runQuick(const std::string& target) {
  Result<model::Connection> conn = model::ParseTarget(target);
  if (!conn) {
    PrintErr("目标格式错误: " + conn.error().Text() + "\n");
    return 1;
  }
  return sessionLoop(-1, nullptr, nullptr, *conn);
}

}  // namespace vesk::runner
