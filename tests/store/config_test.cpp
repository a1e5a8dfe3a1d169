/*
 * Checks how a Config finds, replaces, removes and groups its connections in memory, with no file
 * involved. An id stands for the first entry that has it, and edits must leave the order of the
 * others alone. Conn builds the entries and Ids flattens the list, so that one comparison covers
 * order, identity and content.
 */
#include <gtest/gtest.h>

#include "model/timestamp.hpp"
#include "store/store.hpp"

namespace vesk::store {
namespace {

model::Connection Conn(std::string id, std::string group = "", std::string name = "") {
  model::Connection c;
  c.ID = std::move(id);
  c.Group = std::move(group);
  c.Name = std::move(name);
  return c;
}

// Joins ID and Name, so "bnew" shows that entry "b" is still in its place and now has the new
// content.
std::vector<std::string> Ids(const Config& cfg) {
  std::vector<std::string> ids;
  for (const auto& c : cfg.Connections) ids.push_back(c.ID + c.Name);
  return ids;
}

TEST(Config, FindTakesTheFirstExactMatch) {
  Config cfg{1, {Conn("a", "", "1"), Conn("B"), Conn("a", "", "2")}};
  EXPECT_EQ(cfg.Find("a"), 0);
  EXPECT_EQ(cfg.Find("B"), 1);
  EXPECT_EQ(cfg.Find("b"), -1);
  EXPECT_EQ(cfg.Find("A"), -1);
  EXPECT_EQ(cfg.Find(""), -1);
  EXPECT_EQ(Config{}.Find("a"), -1);
}

TEST(Config, UpsertReplacesInPlaceOrAppends) {
  Config cfg{1, {Conn("a"), Conn("b"), Conn("c")}};
  cfg.Upsert(Conn("b", "", "new"));
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"a", "bnew", "c"}));
  cfg.Upsert(Conn("d"));
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"a", "bnew", "c", "d"}));
  // Pushed directly because Upsert would replace the first "a" instead of making a duplicate. The
  // next Upsert must then change the first one and leave "adup" alone.
  cfg.Connections.push_back(Conn("a", "", "dup"));
  cfg.Upsert(Conn("a", "", "x"));
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"ax", "bnew", "c", "d", "adup"}));
}

TEST(Config, AnEditKeepsTheLastConnectedTimeUnlessItBringsOne) {
  const auto at = [](const char* text) { return *model::ParseRFC3339(text); };
  model::Connection used = Conn("a", "", "old");
  used.LastConnectedAt = at("2026-01-02T15:04:05+08:00");
  Config cfg{1, {Conn("x"), used}};

  // This edit carries no time, so the stored one has to survive although the name is replaced.
  cfg.UpsertEdited(Conn("a", "", "new"));
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"x", "anew"}));
  EXPECT_EQ(cfg.Connections[1].LastConnectedAt, used.LastConnectedAt);

  model::Connection later = Conn("a", "", "new");
  later.LastConnectedAt = at("2026-03-04T05:06:07Z");
  cfg.UpsertEdited(later);
  EXPECT_EQ(cfg.Connections[1].LastConnectedAt, later.LastConnectedAt);

  cfg.UpsertEdited(Conn("b"));
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"x", "anew", "b"}));
  EXPECT_FALSE(cfg.Connections[2].LastConnectedAt);
}

TEST(Config, DeleteRemovesTheFirstMatchKeepingOrder) {
  Config cfg{1, {Conn("a"), Conn("b"), Conn("c"), Conn("b", "", "2")}};
  cfg.Delete("x");
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"a", "b", "c", "b2"}));
  cfg.Delete("b");
  EXPECT_EQ(Ids(cfg), (std::vector<std::string>{"a", "c", "b2"}));
  // Ids shows "b2" for an entry whose ID is "b" and whose name is "2", so this call matches
  // nothing. The entry goes with the later Delete("b").
  cfg.Delete("B2");
  cfg.Delete("a");
  cfg.Delete("c");
  cfg.Delete("b");
  EXPECT_TRUE(cfg.Connections.empty());
  cfg.Delete("b");
  EXPECT_TRUE(cfg.Connections.empty());
}

// The empty group is listed like the others, and "A" and "a" stay apart because names are compared
// exactly.
TEST(Config, GroupsInOrderOfFirstOccurrence) {
  Config cfg{1, {Conn("1", "A"), Conn("2", "B"), Conn("3", "A"), Conn("4", ""), Conn("5", "a")}};
  EXPECT_EQ(cfg.Groups(), (std::vector<std::string>{"A", "B", "", "a"}));
  EXPECT_TRUE(Config{}.Groups().empty());
}

}  // namespace
}  // namespace vesk::store
