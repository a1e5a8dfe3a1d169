#include "model/jump_chain.hpp"

#include <algorithm>
#include <string>

namespace vesk::model {
namespace {

std::string Label(const Connection& conn) {
  return conn.Name.empty() ? conn.ID : conn.Name;
}

std::string Path(const std::vector<const Connection*>& path, const Connection& last) {
  std::string out;
  for (const Connection* conn : path) out += Label(*conn) + " → ";
  return out + Label(last);
}

}  // namespace

Result<std::vector<Connection>> ResolveJumps(const std::vector<Connection>& saved,
                                             const Connection& target) {
  std::vector<const Connection*> path{&target};  // from the target outwards
  while (!path.back()->jump.empty()) {
    const Connection& from = *path.back();
    const auto hop = std::find_if(saved.begin(), saved.end(),
                                  [&](const Connection& c) { return c.ID == from.jump; });
    if (hop == saved.end()) {
      return Fail("跳板机连接不存在(可能已被删除): " + from.jump + "(" + Label(from) +
                  " 的跳板机)");
    }
    const bool seen = std::any_of(path.begin(), path.end(),
                                  [&](const Connection* c) { return c->ID == hop->ID; });
    if (seen) return Fail("跳板机形成循环: " + Path(path, *hop));
    if (path.size() > kMaxJumps) {
      return Fail("跳板机超过 " + std::to_string(kMaxJumps) + " 级: " + Label(target));
    }
    path.push_back(&*hop);
  }
  std::vector<Connection> hops;
  for (auto it = path.rbegin(); it + 1 != path.rend(); ++it) hops.push_back(**it);
  return hops;
}

}  // namespace vesk::model
