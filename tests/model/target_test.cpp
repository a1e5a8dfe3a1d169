/*
 * Checks how a typed target such as "admin@web01:2200" becomes a Connection, and the stricter host
 * and port splitting on its own. ParseTarget trims the text, takes the user from before the last
 * "@", falls back to port 22 and the default user name, and reports one error for bad input. The
 * case tables fix both the results and the exact error texts.
 */
#include "model/target.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "model/connection.hpp"

namespace vesk::model {
namespace {

struct TargetCase {
  std::string target;
  std::string user;  // "" = the default user
  std::string host;
  int64_t port;
};

TEST(ParseTarget, AcceptsTheTargetSyntax) {
  const std::string me = defaultUsername();
  // The last "@" ends the user, so "a@b@web01" gives user "a@b". "::1" has no separable port and
  // is taken whole as the host with port 22. Stray brackets are tolerated here: "web01]:22" gives
  // web01 and 22, though SplitHostPort refuses that text. Whitespace, Unicode spaces included,
  // goes only from the ends, so "my user" keeps its space.
  for (const TargetCase& c : std::initializer_list<TargetCase>{
           {"web01", "", "web01", 22},
           {"admin@web01:2200", "admin", "web01", 2200},
           {"a@b@web01", "a@b", "web01", 22},
           {"a@b@web01:23", "a@b", "web01", 23},
           {"@web01", "", "web01", 22},
           {"[::1]:2222", "", "::1", 2222},
           {"root@[::1]:2222", "root", "::1", 2222},
           {"[::1]", "", "::1", 22},
           {"::1", "", "::1", 22},
           {"fe80::1", "", "fe80::1", 22},
           {"[fe80::1%eth0]:22", "", "fe80::1%eth0", 22},
           {"[web01]:2200", "", "web01", 2200},
           {"web01]:22", "", "web01", 22},
           {"[web01:22", "", "web01", 22},
           {"[[web01]]", "", "web01", 22},
           {"web01:+22", "", "web01", 22},
           {"web01:0022", "", "web01", 22},
           {"web01:65535", "", "web01", 65535},
           {"web01:1", "", "web01", 1},
           {"10.0.0.5:22", "", "10.0.0.5", 22},
           {"  admin@web01  ", "admin", "web01", 22},
           {"\t\n web01 \r\v\f", "", "web01", 22},
           {"\u3000\u00a0web01\u2003\u0085\u2028", "", "web01", 22},
           {"my user@web01", "my user", "web01", 22},
           {"用户@主机:22", "用户", "主机", 22},
       }) {
    SCOPED_TRACE(c.target);
    auto conn = ParseTarget(c.target);
    ASSERT_TRUE(conn) << conn.error().Text();
    // An empty user in the table stands for the login name, both when there is no "@" and when
    // nothing precedes it.
    EXPECT_EQ(conn->Username, c.user.empty() ? me : c.user);
    EXPECT_EQ(conn->Host, c.host);
    EXPECT_EQ(conn->Port, c.port);
  }
}

TEST(ParseTarget, RejectsWithTheFirstFailingRule) {
  struct Case {
    std::string target, error;
  };
  // Inputs that break two rules show the order. "]:x" has neither host nor numeric port and
  // reports the port text, so that is checked before the host; ":0" reports the missing host, so
  // the range comes last. A port that fits 64 bits but not 1-65535 gets the range error:
  // 9223372036854775807 does, while one more is no longer a readable number.
  for (const Case& c : std::initializer_list<Case>{
           {"", "目标不能为空"},
           {" \t\u3000 ", "目标不能为空"},
           {"web01:", "端口无效: "},
           {"web01:ssh", "端口无效: ssh"},
           {"web01: 22", "端口无效:  22"},
           {"web01:22 x", "端口无效: 22 x"},
           {"web01:2_2", "端口无效: 2_2"},
           {"web01:+", "端口无效: +"},
           {"web01:-", "端口无效: -"},
           {"web01:++22", "端口无效: ++22"},
           {"web01:0x16", "端口无效: 0x16"},
           {"web01:9223372036854775808", "端口无效: 9223372036854775808"},
           {"web01:-9223372036854775809", "端口无效: -9223372036854775809"},
           {"web01:99999999999999999999", "端口无效: 99999999999999999999"},
           {"[::1]:", "端口无效: "},
           {"[::1]:x", "端口无效: x"},
           {"web01]:x", "端口无效: x"},
           {"web01:0", "端口必须是 1-65535 的数字"},
           {"web01:65536", "端口必须是 1-65535 的数字"},
           {"web01:-22", "端口必须是 1-65535 的数字"},
           {"web01:-0", "端口必须是 1-65535 的数字"},
           {"web01:9223372036854775807", "端口必须是 1-65535 的数字"},
           {"web01:-9223372036854775808", "端口必须是 1-65535 的数字"},
           {":22", "主机不能为空"},
           {"admin@", "主机不能为空"},
           {"@", "主机不能为空"},
           {":0", "主机不能为空"},
           {"[]:22", "主机不能为空"},
           {"[]", "主机不能为空"},
           {"]:x", "端口无效: x"},
       }) {
    auto conn = ParseTarget(c.target);
    ASSERT_FALSE(conn) << c.target;
    EXPECT_EQ(conn.error().Text(), c.error) << c.target;
  }
}

// Parsing the same text twice must give different IDs, so a quick target never shares its identity
// with another one.
TEST(ParseTarget, BuildsAFreshPasswordConnection) {
  auto a = ParseTarget("  admin@web01:2200 ");
  auto b = ParseTarget("  admin@web01:2200 ");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Name, "admin@web01:2200");
  EXPECT_TRUE(std::regex_match(a->ID, std::regex("[0-9a-f]{24}"))) << a->ID;
  EXPECT_NE(a->ID, b->ID);
  // The ID is random and has to be copied from the result. Fields not set here must keep their
  // defaults, since the comparison covers the whole connection. The name is the trimmed target,
  // port included.
  Connection expected;
  expected.ID = a->ID;
  expected.Name = "admin@web01:2200";
  expected.Host = "web01";
  expected.Port = 2200;
  expected.Username = "admin";
  expected.Auth.Type = "password";
  EXPECT_EQ(*a, expected);
}

TEST(SplitHostPort, FollowsTheStandardRule) {
  struct Case {
    std::string in;
    // nullopt means the text cannot be split, which differs from a split with empty parts: ":"
    // gives two empty strings.
    std::optional<std::pair<std::string, std::string>> out;
  };
  using P = std::pair<std::string, std::string>;
  // Exactly one colon may stand outside brackets, and a bracket must open the text and close right
  // before that colon. So "[::1]:22" splits while "::1", "[::1]x:22" and "[::1]::22" do not. The
  // parts come back without the brackets but otherwise untouched: spaces stay, and "x" passes as a
  // port because numbers are not checked at this level.
  for (const Case& c : std::initializer_list<Case>{
           {"web01:22", P{"web01", "22"}},
           {"web01:", P{"web01", ""}},
           {":22", P{"", "22"}},
           {":", P{"", ""}},
           {" web01 : 22 ", P{" web01 ", " 22 "}},
           {"[::1]:22", P{"::1", "22"}},
           {"[]:22", P{"", "22"}},
           {"[web01]:x", P{"web01", "x"}},
           {"web01", std::nullopt},
           {"", std::nullopt},
           {"::1", std::nullopt},
           {"a:b:c", std::nullopt},
           {"[::1]", std::nullopt},
           {"[::1", std::nullopt},
           {"[::1]x:22", std::nullopt},
           {"[::1]::22", std::nullopt},
           {"[[::1]:22", std::nullopt},
           {"[::1]:2]2", std::nullopt},
           {"web01]:22", std::nullopt},
           {"web[01:22", std::nullopt},
           {"web01:[22", std::nullopt},
       }) {
    EXPECT_EQ(SplitHostPort(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace vesk::model
