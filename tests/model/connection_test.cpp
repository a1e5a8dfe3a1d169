/*
 * Covers what a Connection derives from its fields (authentication label, key use, address), the
 * independence of its copies, and the two generated values, a new ID and the default user name.
 */
#include "model/connection.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/login_name.hpp"

namespace vesk::model {
namespace {

Connection WithAuth(std::string type) {
  Connection c;
  c.Auth.Type = std::move(type);
  return c;
}

TEST(Connection, AuthLabelAndUsesKey) {
  struct Case {
    std::string type, label;
    bool uses_key;
  };
  // Types are matched exactly, case included: "Key" is not "key", so it uses no key. An unknown
  // type serves as its own label.
  for (const Case& c : std::initializer_list<Case>{
           {"password", "密码", false},
           {"key", "私钥", true},
           {"key+password", "私钥+密码", true},
           {"agent", "agent", false},
           {"ldap", "ldap", false},
           {"", "", false},
           {"Key", "Key", false},
       }) {
    EXPECT_EQ(WithAuth(c.type).AuthLabel(), c.label) << c.type;
    EXPECT_EQ(WithAuth(c.type).UsesKey(), c.uses_key) << c.type;
  }
}

TEST(Connection, AddressIsUserAtHostColonPort) {
  Connection c;
  c.Username = "root";
  c.Host = "10.0.0.5";
  c.Port = 22;
  EXPECT_EQ(c.Address(), "root@10.0.0.5:22");
  // The parts are joined as they are, with no brackets around an IPv6 host and no escaping of "@".
  c.Username = "a@b";
  c.Host = "fe80::1";
  // INT64_MIN is computed because 9223372036854775808 does not fit a signed 64-bit literal, even
  // with a minus in front.
  c.Port = -9223372036854775807 - 1;
  EXPECT_EQ(c.Address(), "a@b@fe80::1:-9223372036854775808");
}

TEST(Connection, CopiesAreIndependent) {
  Connection a = WithAuth("key");
  a.LastConnectedAt = Timestamp{};
  Connection b = a;
  b.Auth.KeyPath = "~/.ssh/id";
  b.LastConnectedAt.reset();
  EXPECT_TRUE(a.Auth.KeyPath.empty());
  EXPECT_TRUE(a.LastConnectedAt.has_value());
}

TEST(NewID, TwentyFourLowercaseHexDigitsEachTimeDifferent) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 200; ++i) {
    const std::string id = NewID();
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{24}"))) << id;
    seen.insert(id);
    digits.insert(id.begin(), id.end());
  }
  // A set drops duplicates, so 200 entries mean no ID came twice.
  EXPECT_EQ(seen.size(), 200u);
  // 4800 random digits miss one of the sixteen only with negligible probability.
  EXPECT_EQ(digits.size(), 16u);
}

TEST(DefaultUsername, IsTheLoginName) {
  EXPECT_EQ(defaultUsername(), test::SystemLoginName());
}

}  // namespace
}  // namespace vesk::model
