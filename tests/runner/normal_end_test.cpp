/*
 * Runs a table of session results through isNormalEnd, which must tell a session that ended from
 * one that failed before its shell was running.
 */
#include <gtest/gtest.h>

#include "runner/session_loop.hpp"

namespace vesk::runner {
namespace {

TEST(IsNormalEnd, SessionEndsAreNormalAndFailuresBeforeTheShellAreNot) {
  struct Case {
    const char* name;
    Result<void> end;
    bool normal;
  };
  const Error exit_error("远程进程退出,状态 3", ErrorKind::kExitError);
  // The kind decides, even through wrapping: the exit error wrapped twice is still normal, while
  // the refused PTY, wrapped once and given no kind of its own, is not.
  const Case cases[] = {
      {"no error", {}, true},
      {"end of input", Fail(EndOfInputError()), true},
      {"already closed", Fail("closed", ErrorKind::kClosed), true},
      {"exit error", Fail(exit_error), true},
      {"exit missing", Fail("没有退出状态", ErrorKind::kExitMissing), true},
      {"wrapped exit error", Fail(Error::Wrap(Error::Wrap(exit_error, "a: %w"), "b: %w")), true},
      {"pty refused", Fail(Error::Wrap(Error("denied"), "请求 PTY 失败: %w")), false},
      {"secret locked", Fail("locked", ErrorKind::kSecretLocked), false},
      {"not found", Fail("gone", ErrorKind::kNotFound), false},
      {"question unanswered",
       Fail(Error::Wrap(Error("输入已结束,没有得到回答", ErrorKind::kNoAnswer), "SSH 握手失败(h:22): %w")),
       false},
  };
  for (const Case& c : cases) {
    // A failed row does not stop the loop, so its name is printed to identify it.
    EXPECT_EQ(isNormalEnd(c.end), c.normal) << c.name;
  }
}

}  // namespace
}  // namespace vesk::runner
