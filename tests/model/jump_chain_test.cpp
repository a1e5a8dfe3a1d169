/*
 * Checks how ResolveJumps follows the jump field from a target through the saved connections and
 * returns the hops in the order they are connected. Small helpers build connections linked by ID,
 * either by hand or as a straight line of a given length. The failures covered are loops, hops
 * that are not saved and chains over the limit, each with its exact message.
 */
#include "model/jump_chain.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vesk::model {
namespace {

// The ID doubles as the name, and jump holds the ID of the connection to go through, empty for a
// direct one.
Connection Conn(std::string id, std::string jump) {
  Connection c;
  c.ID = id;
  c.Name = id;
  c.jump = std::move(jump);
  return c;
}

std::vector<std::string> Ids(const std::vector<Connection>& hops) {
  std::vector<std::string> out;
  for (const Connection& c : hops) out.push_back(c.ID);
  return out;
}

// h1 ← h2 ← … ← h<n>: h<n> is reached through n-1 hops.
std::vector<Connection> Line(int n) {
  std::vector<Connection> out{Conn("h1", "")};
  // Starts at 2 because h1 is reached directly. Line(3) gives h1, h2 through h1, and h3 through
  // h2.
  for (int i = 2; i <= n; ++i) {
    out.push_back(Conn("h" + std::to_string(i), "h" + std::to_string(i - 1)));
  }
  return out;
}

TEST(ResolveJumps, FollowsTheChainOutwardsAndListsTheFirstHopFirst) {
  const std::vector<Connection> saved = {Conn("db", "bastion"), Conn("bastion", "edge"),
                                         Conn("edge", ""), Conn("web", "")};
  struct Case {
    std::string target;
    std::vector<std::string> hops;
  };
  // For db the chain is read as bastion, then edge, and returned reversed as edge, bastion. The
  // target itself is not listed.
  for (const Case& c : std::initializer_list<Case>{
           {"web", {}}, {"edge", {}}, {"bastion", {"edge"}}, {"db", {"edge", "bastion"}}}) {
    const auto target =
        std::find_if(saved.begin(), saved.end(), [&](auto& s) { return s.ID == c.target; });
    auto hops = ResolveJumps(saved, *target);
    ASSERT_TRUE(hops) << hops.error().Text();
    EXPECT_EQ(Ids(*hops), c.hops) << c.target;
  }
  // The hops are whole copies: each is logged in as its own saved connection.
  Connection bastion = saved[1];
  bastion.Host = "203.0.113.7";
  auto hops = ResolveJumps({saved[0], bastion, saved[2]}, saved[0]);
  ASSERT_TRUE(hops);
  // Index 1 is the bastion, as edge comes first. Comparing whole connections covers the changed
  // Host too.
  EXPECT_EQ((*hops)[1], bastion);
}

TEST(ResolveJumps, LoopsMissingHopsAndLongChainsFailNamingTheConnections) {
  // Names differ from IDs here, so the expected "a → b → a" shows that messages use names.
  std::vector<Connection> named = {Conn("id-a", "id-b"), Conn("id-b", "id-a")};
  named[0].Name = "a";
  named[1].Name = "b";
  const auto nine = Line(10);  // h10 through nine hops
  struct Case {
    std::vector<Connection> saved;
    Connection target;
    std::string error;
  };
  // A loop need not include the target: t → x → y → x stops at the first connection met twice. For
  // a missing hop the message gives its ID, as there is no saved name, and the connection that
  // refers to it.
  for (const Case& c : std::initializer_list<Case>{
           {named, named[0], "跳板机形成循环: a → b → a"},
           {{Conn("a", "a")}, Conn("a", "a"), "跳板机形成循环: a → a"},
           {{Conn("t", "x"), Conn("x", "y"), Conn("y", "x")},
            Conn("t", "x"),
            "跳板机形成循环: t → x → y → x"},
           {{Conn("db", "gone")},
            Conn("db", "gone"),
            "跳板机连接不存在(可能已被删除): gone(db 的跳板机)"},
           {{Conn("db", "mid"), Conn("mid", "gone")},
            Conn("db", "mid"),
            "跳板机连接不存在(可能已被删除): gone(mid 的跳板机)"},
           {nine, nine.back(), "跳板机超过 8 级: h10"},
       }) {
    auto hops = ResolveJumps(c.saved, c.target);
    ASSERT_FALSE(hops) << c.error;
    EXPECT_EQ(hops.error().Text(), c.error);
  }
  // A name left empty is shown as the ID.
  auto unnamed = ResolveJumps({}, [] {
    Connection c = Conn("x1", "x2");
    c.Name.clear();
    return c;
  }());
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().Text(), "跳板机连接不存在(可能已被删除): x2(x1 的跳板机)");
}

TEST(ResolveJumps, EightHopsAreTheMost) {
  // h9 is reached through h8 down to h1, exactly eight hops; the ten-connection line in the test
  // above is one too long.
  const auto eight = Line(9);
  auto hops = ResolveJumps(eight, eight.back());
  ASSERT_TRUE(hops) << hops.error().Text();
  ASSERT_EQ(hops->size(), kMaxJumps);
  EXPECT_EQ(hops->front().ID, "h1");
  EXPECT_EQ(hops->back().ID, "h8");
}

}  // namespace
}  // namespace vesk::model
