/*
 * Merges imported hosts into a saved configuration and checks the resulting rows, counts and
 * links. Each merge test builds ImportedHost values in memory, calls MergeImported on a Config and
 * then inspects its Connections, where a jump chain has become links by connection ID. Repeating a
 * merge must leave the configuration equal to what it was. CheckImported is tested apart from
 * merging, on one host that it edits in place.
 */
#include "importer/import_merge.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::importer {
namespace {

ImportedHost Host(std::string name, std::string host, int64_t port, std::string user) {
  ImportedHost h;
  h.name = std::move(name);
  h.host = std::move(host);
  h.port = port;
  h.user = std::move(user);
  return h;
}

// Gives the first match by name, or null. The pointer refers into cfg.Connections, so it must not
// be used after that vector grows.
const model::Connection* Named(const store::Config& cfg, const std::string& name) {
  for (const auto& c : cfg.Connections) {
    if (c.Name == name) return &c;
  }
  return nullptr;
}

TEST(ImportMerge, MapsKindsKeysForwardsAndJumpsAndAddsNothingTheSecondTime) {
  ImportedHost key = Host("web", "10.0.0.5", 2200, "ops");
  key.identity = "/home/me/.ssh/id_web";
  key.forwards = {"L 8080:localhost:80"};
  key.agent_forward = true;
  ImportedHost agent = Host("plain", "plain", 22, "");
  ImportedHost password = Host("pw", "pw", 22, "root");
  // With no identity file, this flag alone moves the expected auth type from "agent" to
  // "password".
  password.identities_only = true;
  auto edge = std::make_shared<ImportedHost>(Host("edge", "edge", 22, ""));
  auto bastion = std::make_shared<ImportedHost>(Host("bastion", "1.2.3.4", 22, "jump"));
  bastion->jump = edge;
  ImportedHost db = Host("db", "10.1.1.1", 22, "");
  // db and db2 share one bastion object, and the merge must likewise give them one common
  // connection.
  db.jump = bastion;
  ImportedHost db2 = Host("db2", "10.1.1.2", 22, "");
  db2.jump = bastion;
  // The bastion's own row comes after the rows that jump through it.
  ImportedHost bastion_row = *bastion;
  // Only this copy carries the forward. Finding it on the saved bastion shows that the row's own
  // settings are kept although db and db2 come earlier in the list.
  bastion_row.forwards = {"D 1080"};

  store::Config cfg;
  const std::vector<ImportedHost> chosen = {key, agent, password, db, db2, bastion_row};
  const MergeOutcome first = MergeImported(cfg, chosen, "ssh_config");
  EXPECT_EQ(first.added, 6);
  EXPECT_EQ(first.hops, 1);  // edge only: bastion is a row of its own
  EXPECT_EQ(first.skipped, 0);
  ASSERT_EQ(cfg.Connections.size(), 7u);

  const auto* web = Named(cfg, "web");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->Group, "ssh_config");
  EXPECT_EQ(web->Address(), "ops@10.0.0.5:2200");
  EXPECT_EQ(web->Auth.Type, "key");
  EXPECT_EQ(web->Auth.KeyPath, "/home/me/.ssh/id_web");
  EXPECT_TRUE(web->Auth.PasswordRef.empty() && web->Auth.KeyPassphraseRef.empty());
  EXPECT_EQ(web->forwards, std::vector<std::string>{"L 8080:localhost:80"});
  EXPECT_TRUE(web->agent_forward);
  EXPECT_EQ(Named(cfg, "plain")->Auth.Type, "agent");
  EXPECT_EQ(Named(cfg, "pw")->Auth.Type, "password");

  const auto* b = Named(cfg, "bastion");
  const auto* e = Named(cfg, "edge");
  ASSERT_TRUE(b != nullptr && e != nullptr);
  EXPECT_EQ(Named(cfg, "db")->jump, b->ID);
  EXPECT_EQ(Named(cfg, "db2")->jump, b->ID);  // one bastion for both
  EXPECT_EQ(b->jump, e->ID);
  EXPECT_EQ(b->forwards, std::vector<std::string>{"D 1080"});
  EXPECT_TRUE(e->jump.empty());

  // Comparing whole configurations catches what the counts would miss, such as a changed ID or a
  // second edge.
  const store::Config before = cfg;
  const MergeOutcome second = MergeImported(cfg, chosen, "ssh_config");
  EXPECT_EQ(second.added, 0);
  // The six chosen rows count as skipped; edge, which is just a hop, does not.
  EXPECT_EQ(second.skipped, 6);
  EXPECT_EQ(cfg, before);
}

TEST(ImportMerge, ReusesASavedConnectionAsJumpHostAndKnowsSavedRows) {
  store::Config cfg;
  model::Connection saved;
  saved.ID = "b";
  saved.Name = "my bastion";
  saved.Host = "BASTION.example";
  saved.Port = 22;
  saved.Username = "ops";
  cfg.Connections.push_back(saved);

  auto hop = std::make_shared<ImportedHost>(Host("bastion", "bastion.example", 22, "ops"));
  ImportedHost target = Host("db", "db", 22, "");
  target.jump = hop;
  EXPECT_TRUE(SavedAddresses(cfg).Has(*hop));  // host names compare without case
  // The user is part of the match: same host and port, but an empty user is not "ops".
  EXPECT_FALSE(SavedAddresses(cfg).Has(Host("x", "bastion.example", 22, "")));
  MergeImported(cfg, {target}, "ssh_config");
  // The saved row plus db makes two; a third would mean the hop had been added again.
  ASSERT_EQ(cfg.Connections.size(), 2u);
  EXPECT_EQ(cfg.Connections[1].jump, "b");
}

TEST(ImportMerge, CheckImportedMovesUnreadableForwardsAndPpkKeysIntoNotes) {
  ImportedHost h = Host("web", "web", 22, "");
  h.forwards = {"L 8080:localhost:80", "L 0:x:1", "R 9000"};
  h.identity = "C:\\keys\\web.PPK";
  CheckImported(h);
  EXPECT_EQ(h.forwards, std::vector<std::string>{"L 8080:localhost:80"});
  // Two rejected forwards and the key give three notes, the key's last. The upper-case PPK
  // extension is recognised too.
  ASSERT_EQ(h.notes.size(), 3u);
  EXPECT_TRUE(h.notes[0].starts_with("转发未导入: ")) << h.notes[0];
  EXPECT_EQ(h.notes[2], "私钥是 PuTTY 的 .ppk 格式,须先用 PuTTYgen 转换为 OpenSSH 格式");
}

}  // namespace
}  // namespace vesk::importer
