/*
 * Pins the texts that Format and Error::Wrap build, and how an error's kind is looked up. A
 * wrapped error keeps its cause, and Is searches through the causes.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vesk {
namespace {

TEST(Error, WrapFillsPlaceholdersAndKeepsTheCause) {
  const Error cause("dial tcp: refused", ErrorKind::kEndOfInput);
  const Error outer = Error::Wrap(cause, "连接 %s 失败: %w", "web01:22");
  EXPECT_EQ(outer.Text(), "连接 web01:22 失败: dial tcp: refused");
  ASSERT_NE(outer.Cause(), nullptr);
  EXPECT_EQ(outer.Cause()->Text(), "dial tcp: refused");
  // The outer error was given no kind of its own, so the answer comes from its cause; `twice`
  // below repeats this two levels deep.
  EXPECT_TRUE(outer.Is(ErrorKind::kEndOfInput));
  EXPECT_FALSE(outer.Is(ErrorKind::kClosed));
  const Error twice = Error::Wrap(outer, "SSH 握手失败(%s): %w", "h:1");
  EXPECT_TRUE(twice.Is(ErrorKind::kEndOfInput));
  EXPECT_EQ(twice.Text(), "SSH 握手失败(h:1): 连接 web01:22 失败: dial tcp: refused");
}

TEST(Error, FormatFillsTextAndNumbersInOrder) {
  EXPECT_EQ(Format("%s@%s 的密码: ", "admin", "web01"), "admin@web01 的密码: ");
  EXPECT_EQ(Format("%s@%s:%d", std::string("u"), std::string_view("h"), 2222), "u@h:2222");
  EXPECT_EQ(Format("第 %d 行, %d 字节", size_t{7}, -1), "第 7 行, -1 字节");
  EXPECT_EQ(Format("100%% %s", "a"), "100% a");
  EXPECT_EQ(Format("端口无效: %s", ""), "端口无效: ");
  // Arguments are text, never formats of their own.
  EXPECT_EQ(Format("[%s] [%s]", "%s %w %%", "b"), "[%s %w %%] [b]");
  // The argument "%w" fills the %s slot as plain text and the cause's "%s" fills the real %w,
  // which gives "%w: %s".
  EXPECT_EQ(Error::Wrap(Error("%s"), "%s: %w", "%w").Text(), "%w: %s");
}

// EACCES is the counter-example: a file that may not be opened must not pass for a missing one.
TEST(Error, FromErrnoMarksMissingFiles) {
  const Error e = Error::FromErrno(ENOENT, "打开", "/x/y");
  EXPECT_TRUE(e.Is(ErrorKind::kNotFound));
  EXPECT_EQ(e.Text(), "打开 /x/y: 文件或目录不存在");
  EXPECT_FALSE(Error::FromErrno(EACCES, "open").Is(ErrorKind::kNotFound));
}

}  // namespace
}  // namespace vesk
