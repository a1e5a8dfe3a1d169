/*
 * Builds the configuration and secrets the saver writes, and recognises a configuration when it is
 * read back. The round number travels in each connection's note; everything else is the same in
 * every round.
 */
#include "generation.hpp"

#include <cstdio>

namespace vesk::test::durability {
namespace {

std::string NoteOf(long generation) {
  return "第 " + std::to_string(generation) + " 轮 " + std::string(300, 'x');
}

}  // namespace

store::Config ConfigOf(long generation) {
  store::Config cfg;
  cfg.Version = 1;
  for (int i = 0; i < kConnections; ++i) {
    model::Connection conn;
    conn.ID = "conn-" + std::to_string(i);
    conn.Name = "服务器 " + std::to_string(i);
    conn.Group = "组 " + std::to_string(i % 4);
    conn.Host = "10.0.0." + std::to_string(i);
    conn.Port = 22;
    conn.Username = "root";
    conn.Auth.Type = "password";
    conn.Note = NoteOf(generation);
    cfg.Connections.push_back(std::move(conn));
  }
  return cfg;
}

long GenerationOf(const store::Config& cfg) {
  // front() on an empty list would be undefined.
  if (cfg.Connections.empty()) return -1;
  const std::string& note = cfg.Connections.front().Note;
  long generation = -1;
  if (std::sscanf(note.c_str(), "第 %ld 轮", &generation) != 1) return -1;
  // The number comes from the first note only, so the whole configuration is rebuilt and compared:
  // a file mixing two rounds gives -1.
  return cfg == ConfigOf(generation) ? generation : -1;
}

secrets::SecretTable FixedSecrets() {
  secrets::SecretTable table;
  for (int i = 0; i < kFixedSecrets; ++i) {
    table["conn-" + std::to_string(i)] = "密码-" + std::to_string(i) + std::string(100, 's');
  }
  return table;
}

}  // namespace vesk::test::durability
