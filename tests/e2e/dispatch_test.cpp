// The command line's dispatch and the runner's early failures, seen from outside the binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ssh/keys.hpp"
#include "support/temp_home.hpp"

// Spawns the built binary as a child process and judges it only by its exit status and what it
// prints on standard error. Each test makes a temporary home first and then calls the shared
// helper, which passes on this process's environment. The cases cover runner subcommands that fail
// early, a settings file that cannot be parsed, and argument lists that must not reach the runner.
extern char** environ;

namespace vesk::test {
namespace {

struct Outcome {
  // Stays -1 unless the child exits by itself; a child ended by a signal, including the helper's
  // own SIGKILL, also gives -1.
  int status = -1;
  std::string err;
};

// Runs vesk with the arguments, standard input at its end, and collects standard error.
Outcome RunVesk(const std::vector<std::string>& args) {
  // The pointers borrow from the caller's strings, so args must outlive the spawn; the closing
  // null ends the list.
  std::vector<char*> argv{const_cast<char*>(VESK_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, VESK_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report end of file after the child
  // exits.
  close(err_pipe[1]);
  Outcome out;
  char buf[4096];
  // The manager role, once it starts here, may wait for a terminal that never comes.
  for (pollfd p{err_pipe[0], POLLIN, 0}; poll(&p, 1, 10000) > 0;) {
    // The ten seconds limit each wait for output, not the whole run, and start again after every
    // chunk.
    const ssize_t n = read(err_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.err.append(buf, size_t(n));
  }
  close(err_pipe[0]);
  kill(pid, SIGKILL);  // harmless when it has ended
  int status = 0;
  waitpid(pid, &status, 0);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(Dispatch, RunnerSubcommandsAndTheirEarlyFailures) {
  TempHome home;
  const std::string refused = "127.0.0.1:" + std::to_string(FreePort());
  struct Case {
    std::vector<std::string> args;
    // Only a prefix, so the refused case can leave out the system's reason after "失败: ".
    std::string err;  // the start of standard error
  };
  const Case cases[] = {
      {{"connect", "abc"}, "连接不存在(可能已被删除): abc\n"},
      {{"connect", "abc", "ignored"}, "连接不存在(可能已被删除): abc\n"},
      {{"connect", " abc "}, "连接不存在(可能已被删除):  abc \n"},  // handed over untrimmed
      {{"quick", "   "}, "目标格式错误: 目标不能为空\n"},
      {{"quick", refused}, "\n连接中断: 连接 " + refused + " 失败: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome out = RunVesk(c.args);
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(out.err.starts_with(c.err)) << out.err;
  }
}

TEST(Dispatch, BrokenSettingsStopConnectButNotQuick) {
  TempHome home;
  WriteText(home.Path() + "/.vesk/config.json", "{not json");
  const Outcome connect = RunVesk({"connect", "abc"});
  EXPECT_EQ(connect.status, 1);
  // Without this message, the failure came from the settings and not from looking up "abc".
  EXPECT_EQ(connect.err.find("连接不存在"), std::string::npos) << connect.err;
  EXPECT_NE(connect.err.find("config.json"), std::string::npos) << connect.err;

  const std::string refused = "127.0.0.1:" + std::to_string(FreePort());
  const Outcome quick = RunVesk({"quick", refused});
  EXPECT_EQ(quick.status, 1);
  EXPECT_TRUE(quick.err.starts_with("\n连接中断: 连接 " + refused)) << quick.err;
}

TEST(Dispatch, AnythingElseIsNotTheRunner) {
  TempHome home;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"connect"}, {"quick"}, {"Connect", "abc"}, {"--connect", "abc"}, {"conn", "abc"}}) {
    // The status goes unchecked, since a manager still waiting is killed and yields -1.
    const Outcome out = RunVesk(args);
    EXPECT_EQ(out.err.find("连接不存在"), std::string::npos) << args[0];
    EXPECT_EQ(out.err.find("目标格式错误"), std::string::npos) << args[0];
    EXPECT_EQ(out.err.find("正在连接"), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace vesk::test
