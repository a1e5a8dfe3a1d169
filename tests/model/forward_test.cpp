/*
 * Checks how ParseForward turns one line of text into a Forward, and the exact message it gives
 * when it can't. Accepted entries are compared as whole values, so a field filled by mistake shows
 * up as well. Rejected entries fail at one of three stages: the leading letter, the shape of the
 * rest, or a port number.
 */
#include "model/forward.hpp"

#include <gtest/gtest.h>

namespace vesk::model {
namespace {

using Kind = Forward::Kind;

TEST(ParseForward, ReadsOpenSshSyntax) {
  struct Case {
    std::string entry;
    Forward want;
  };
  // A bind address left out stays empty, but a colon with nothing before it, as in ":8080:h:80",
  // means "*". Brackets keep the colons of an IPv6 address from splitting the entry and are not
  // part of the result. A D entry has no destination, so its host is empty and its port 0.
  for (const Case& c : std::initializer_list<Case>{
           {"L 8080:localhost:80", {Kind::kLocal, "", 8080, "localhost", 80}},
           {"L 127.0.0.1:8080:db.internal:5432",
            {Kind::kLocal, "127.0.0.1", 8080, "db.internal", 5432}},
           {"L [::1]:8080:[fe80::1%eth0]:80", {Kind::kLocal, "::1", 8080, "fe80::1%eth0", 80}},
           {"L *:1:h:65535", {Kind::kLocal, "*", 1, "h", 65535}},
           {"L :8080:h:80", {Kind::kLocal, "*", 8080, "h", 80}},
           {"R 9000:localhost:3000", {Kind::kRemote, "", 9000, "localhost", 3000}},
           {"R 0.0.0.0:9000:[2001:db8::5]:22", {Kind::kRemote, "0.0.0.0", 9000, "2001:db8::5", 22}},
           {"D 1080", {Kind::kDynamic, "", 1080, "", 0}},
           {"D [::1]:1080", {Kind::kDynamic, "::1", 1080, "", 0}},
           {"  D \t localhost:1080 ", {Kind::kDynamic, "localhost", 1080, "", 0}},
       }) {
    auto got = ParseForward(c.entry);
    ASSERT_TRUE(got) << c.entry << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.entry;
  }
}

TEST(ParseForward, MalformedEntriesQuoteThemselves) {
  struct Case {
    std::string entry, error;
  };
  const std::string l_usage = "格式应为 L [绑定地址:]端口:主机:主机端口";
  // "L8080:h:80" starts with a valid letter, so it gets the usage text and not the complaint about
  // the letter. An IPv6 address without brackets splits into too many parts. Ports are digits
  // only, so "+22" is refused, and 99999999999, too large for 32 bits, must not wrap round to a
  // valid port.
  for (const Case& c : std::initializer_list<Case>{
           {"", "转发设置 \"\" 有误: 应以 L、R 或 D 开头"},
           {"X 1:h:2", "转发设置 \"X 1:h:2\" 有误: 应以 L、R 或 D 开头"},
           {"l 8080:h:80", "转发设置 \"l 8080:h:80\" 有误: 应以 L、R 或 D 开头"},
           {"L8080:h:80", "转发设置 \"L8080:h:80\" 有误: " + l_usage},
           {"L", "转发设置 \"L\" 有误: " + l_usage},
           {"L 8080:h", "转发设置 \"L 8080:h\" 有误: " + l_usage},
           {"L 8080:h:80:x:y", "转发设置 \"L 8080:h:80:x:y\" 有误: " + l_usage},
           {"L 8080::80", "转发设置 \"L 8080::80\" 有误: " + l_usage},
           {"L [::1:8080:h:80", "转发设置 \"L [::1:8080:h:80\" 有误: " + l_usage},
           {"L ::1:8080:h:80", "转发设置 \"L ::1:8080:h:80\" 有误: " + l_usage},
           {"L 0:h:80", "转发设置 \"L 0:h:80\" 有误: 端口必须是 1-65535 的数字: 0"},
           {"L 8080:h:65536", "转发设置 \"L 8080:h:65536\" 有误: 端口必须是 1-65535 的数字: 65536"},
           {"R 9000:h:+22", "转发设置 \"R 9000:h:+22\" 有误: 端口必须是 1-65535 的数字: +22"},
           {"R 9000", "转发设置 \"R 9000\" 有误: 格式应为 R [绑定地址:]端口:主机:主机端口"},
           {"D", "转发设置 \"D\" 有误: 格式应为 D [绑定地址:]端口"},
           {"D 1080:h:80", "转发设置 \"D 1080:h:80\" 有误: 格式应为 D [绑定地址:]端口"},
           {"D x", "转发设置 \"D x\" 有误: 端口必须是 1-65535 的数字: x"},
           {"D 99999999999",
            "转发设置 \"D 99999999999\" 有误: 端口必须是 1-65535 的数字: 99999999999"},
       }) {
    auto got = ParseForward(c.entry);
    ASSERT_FALSE(got) << c.entry;
    // Compares the full text, since the entry and the faulty port must be quoted just as they were
    // written.
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

}  // namespace
}  // namespace vesk::model
