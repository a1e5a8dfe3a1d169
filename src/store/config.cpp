#include <algorithm>

#include "store/store.hpp"

namespace vesk::store {

int Config::Find(std::string_view id) const {
  for (size_t i = 0; i < Connections.size(); ++i) {
    if (Connections[i].ID == id) return static_cast<int>(i);
  }
  return -1;
}

void Config::Upsert(const model::Connection& conn) {
  if (const int i = Find(conn.ID); i >= 0) {
    // Replaced in place, so an edited connection keeps its position in the list.
    Connections[static_cast<size_t>(i)] = conn;
  } else {
    Connections.push_back(conn);
  }
}

void Config::UpsertEdited(model::Connection conn) {
  if (const int i = Find(conn.ID); i >= 0 && !conn.LastConnectedAt) {
    conn.LastConnectedAt = Connections[static_cast<size_t>(i)].LastConnectedAt;
  }
  Upsert(conn);
}

void Config::Delete(std::string_view id) {
  if (const int i = Find(id); i >= 0) Connections.erase(Connections.begin() + i);
}

std::vector<std::string> Config::Groups() const {
  std::vector<std::string> groups;
  for (const model::Connection& conn : Connections) {
    // Groups come out in order of first appearance: B, A, B gives B, A.
    if (std::find(groups.begin(), groups.end(), conn.Group) == groups.end()) {
      groups.push_back(conn.Group);
    }
  }
  return groups;
}

}  // namespace vesk::store
