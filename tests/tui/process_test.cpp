/*
 * Runs real /bin/sh children through RunOnConsole and checks how their end is reported and worded.
 * A child that exits with a failure code or dies by a signal is still a successful result, whose
 * ProcessEnd is then turned into an error by ProcessEndError; only a failure to start is the
 * call's own error. The signal tests also check the parent, whose signal handlers belong to the
 * whole test process.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace vesk::platform {
namespace {

TEST(ProcessEndErrorTest, Texts) {
  const struct {
    // Exit codes up to 65535 are worded in decimal and larger ones in hex, so 65536 reads 0x10000.
    ProcessEnd end;
    std::string want;  // empty: no error
  } cases[] = {
      {{0, "", false}, ""},
      {{1, "", false}, "退出码 1"},
      {{3, "", false}, "退出码 3"},
      {{255, "", false}, "退出码 255"},
      {{65535, "", false}, "退出码 65535"},
      {{65536, "", false}, "退出码 0x10000"},
      {{0xc000013a, "", false}, "退出码 0xc000013a"},
      {{0, "强制结束(SIGKILL)", false}, "被信号 强制结束(SIGKILL) 终止"},
      {{0, "段错误(SIGSEGV)", true}, "被信号 段错误(SIGSEGV) 终止(已转储核心)"},
  };
  for (const auto& c : cases) {
    const auto err = ProcessEndError(c.end);
    EXPECT_EQ(err ? err->Text() : "", c.want);
    EXPECT_TRUE(!err || err->Is(ErrorKind::kExitError));
  }
}

TEST(RunOnConsoleTest, ReportsHowTheChildEnded) {
  auto three = RunOnConsole({"/bin/sh", "-c", "exit 3"});
  ASSERT_TRUE(three) << three.error().Text();
  EXPECT_EQ(three->exit_code, 3);
  EXPECT_EQ(three->signal, "");

  auto killed = RunOnConsole({"/bin/sh", "-c", "kill -KILL $$"});
  ASSERT_TRUE(killed) << killed.error().Text();
  EXPECT_EQ(killed->signal, "强制结束(SIGKILL)");
  EXPECT_EQ(ProcessEndError(*killed)->Text(), "被信号 强制结束(SIGKILL) 终止");
}

TEST(RunOnConsoleTest, ArgumentsReachTheChildVerbatimWithoutAShell) {
  const std::string tricky = "a; exit 7 $(false) 'q' \"x\"";
  // The word after the script becomes $0, so the two copies of the string are $1 and $2. Were they
  // parsed by a shell on the way, the semicolon would end the command and exit 7 would run.
  auto r = RunOnConsole({"/bin/sh", "-c", "test \"$1\" = \"$2\"", "sh", tricky, tricky});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exit_code, 0);
}

TEST(RunOnConsoleTest, AProgramThatCannotStartIsAnError) {
  auto r = RunOnConsole({"/nonexistent/vesk-child"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "启动 /nonexistent/vesk-child: 文件或目录不存在");
  // With no program name at all the call fails as well, instead of starting something.
  EXPECT_FALSE(RunOnConsole({}));
}

TEST(RunOnConsoleTest, KeyboardSignalsDuringTheChildDoNotKillTheParent) {
  struct sigaction before {};
  // A null new action only reads the current one, to be compared with the handler found after the
  // child has ended.
  sigaction(SIGINT, nullptr, &before);
  // The child sends its parent what Ctrl+C on the console would send to both.
  auto r = RunOnConsole({"/bin/sh", "-c", "kill -INT $PPID; kill -QUIT $PPID; exit 0"});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exit_code, 0);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A signal ignored when the program started (nohup, a background job) is ignored by the child as
// well; one the program only catches is the child's to take by its default action.
TEST(RunOnConsoleTest, TheChildInheritsIgnoredSignalsOnly) {
  struct Case {
    int sig;
    bool ignored;
  };
  const Case cases[] = {{SIGHUP, true},  {SIGHUP, false},  {SIGINT, true},  {SIGINT, false},
                        {SIGTERM, true}, {SIGTERM, false}, {SIGPIPE, true}, {SIGQUIT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.ignored ? ", ignored" : ", caught"));
    struct sigaction mine {};
    mine.sa_handler = c.ignored ? SIG_IGN : [](int) {};
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    sigaction(c.sig, &mine, &before);
    // The shell signals itself, so it gets as far as exit 0 only if the signal is ignored. Exec
    // keeps ignored signals ignored but resets caught ones to their default action.
    auto r = RunOnConsole({"/bin/sh", "-c", "kill -" + std::to_string(c.sig) + " $$; exit 0"});
    // Restored before the assertions: a failing ASSERT returns at once and would leave the changed
    // handler to later tests.
    sigaction(c.sig, &before, nullptr);
    ASSERT_TRUE(r) << r.error().Text();
    if (c.ignored) {
      EXPECT_EQ(r->exit_code, 0);
      EXPECT_EQ(r->signal, "");
    } else {
      EXPECT_NE(r->signal, "");
    }
  }
}

TEST(ExecutablePathTest, IsThisProgram) {
  auto path = ExecutablePath();
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_TRUE(path->ends_with("/tui_exec_tests")) << *path;
  EXPECT_EQ(access(path->c_str(), X_OK), 0);
}

}  // namespace
}  // namespace vesk::platform
