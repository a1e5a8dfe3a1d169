#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <tuple>

#include "manager_fixture.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"

namespace vesk::test {
namespace {

class ManagerListE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    auto web1 = MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "password");
    web1.Note = "主站";
    web1.LastConnectedAt = *model::ParseRFC3339("2026-01-02T15:04:05+08:00");
    auto db = MakeConnection("b2", "db-01", "测试", "db.local", 2222, "admin", "key");
    db.Auth.KeyPath = "~/.ssh/id";
    WriteConfig(
        {web1, db, MakeConnection("c3", "web-02", "生产环境", "10.0.0.2", 22, "root", "agent")});
  }
};

TEST_F(ManagerListE2E, FirstScreen) {
  Start();
  const std::string want =
      " vesk  3 个连接\n"
      "\n"
      " ▾ 生产环境 (2)\n"
      "   web-01         root@10.0.0.1:22           密码         01-02 15:04   主站\n"
      "   web-02         root@10.0.0.2:22           agent\n"
      " ▾ 测试 (1)\n"
      "   db-01          admin@db.local:2222        私钥\n"
      "\n"
      "\n"
      // The 81-cell key help is cut at the screen's 80 columns.
      " Enter 连接  a 新增  c 快速连接  e 编辑  d 删除  / 过滤  空格 折叠  r 重连  q 退\n" +
      std::string(14, '\n');
  EXPECT_TRUE(tmux_->WaitUntil([&](const std::string& s) { return s == want; }, want));
  EXPECT_TRUE(WaitSelected("生产环境"));
  EXPECT_EQ(tmux_->Format("#{alternate_on}"), "1");
  QuitRestoresTerminal();
}

TEST_F(ManagerListE2E, KeysWrapFoldAndFilter) {
  Start();
  tmux_->SendKeys({"Up"});  // from the first row to the last
  EXPECT_TRUE(WaitSelected("db-01"));
  tmux_->SendKeys({"Down"});
  EXPECT_TRUE(WaitSelected("生产环境"));

  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor(" ▸ 生产环境 (2)"));
  EXPECT_TRUE(WaitGone("web-01"));
  EXPECT_TRUE(WaitSelected("生产环境"));
  tmux_->SendKeys({"Space"});
  EXPECT_TRUE(tmux_->WaitFor("web-01"));

  tmux_->SendKeys({"/"});
  EXPECT_TRUE(tmux_->WaitFor(" 过滤: ▌"));
  EXPECT_TRUE(tmux_->WaitFor("输入过滤关键字  Enter 确认  Esc 清除"));
  tmux_->SendText("DB q");  // upper case matches, "q" is typed, not a quit
  EXPECT_TRUE(tmux_->WaitFor(" 过滤: DB q▌"));
  EXPECT_TRUE(tmux_->WaitFor("  没有匹配的连接"));
  tmux_->SendKeys({"BSpace", "BSpace"});
  EXPECT_TRUE(tmux_->WaitFor(" 过滤: DB▌"));
  EXPECT_TRUE(WaitGone("web-01"));
  EXPECT_TRUE(tmux_->WaitFor("db-01"));
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitUntil(
      [](const std::string& s) {
        return s.find(" 过滤: DB\n") != std::string::npos &&
               s.find("Enter 连接") != std::string::npos;
      },
      "the confirmed filter and the list's key help"));
  tmux_->SendKeys({"/", "Escape"});
  EXPECT_TRUE(WaitGone(" 过滤: "));
  EXPECT_TRUE(tmux_->WaitFor("web-01"));
  QuitRestoresTerminal();
}

TEST_F(ManagerListE2E, MouseHoverAndClickFolding) {
  Start();
  PointAt(10, 4);  // web-02
  EXPECT_TRUE(tmux_->WaitUntil(
      [&](const std::string&) {
        const auto line = StyledLine("web-02");
        return line.find("4m") != std::string::npos && line.find("48;5;39m") == std::string::npos;
      },
      "web-02 underlined under the pointer"));
  Click(3, 5);  // the 测试 header
  EXPECT_TRUE(tmux_->WaitFor(" ▸ 测试 (1)"));
  EXPECT_TRUE(WaitGone("db-01"));
  EXPECT_TRUE(WaitSelected("测试"));
  Click(3, 5);
  EXPECT_TRUE(tmux_->WaitFor("db-01"));
  QuitRestoresTerminal();
}

// Eight lines hold three rows: the list scrolls under the title and above the key help, and
// the mouse hits the rows that are shown.
TEST_F(ManagerListE2E, ScrollsOnASmallTerminal) {
  Start(/*keyring=*/false, 80, 8);
  tmux_->SendKeys({"Up"});  // to the last row, db-01
  const auto screen_line = [](const std::string& screen, int n) {
    std::istringstream lines(screen);
    std::string line;
    for (int i = 0; i <= n; ++i) std::getline(lines, line);
    return line;
  };
  EXPECT_TRUE(tmux_->WaitUntil(
      [screen_line](const std::string& s) {
        return screen_line(s, 0).starts_with(" vesk") &&
               screen_line(s, 2).find("web-02") != std::string::npos &&
               screen_line(s, 4).find("db-01") != std::string::npos &&
               screen_line(s, 7).starts_with(" Enter 连接");
      },
      "rows web-02 to db-01 between the title and the key help"));
  EXPECT_TRUE(WaitSelected("db-01"));
  Click(3, 3);  // the 测试 header on the fourth line
  EXPECT_TRUE(tmux_->WaitFor(" ▸ 测试 (1)"));
  EXPECT_TRUE(WaitSelected("测试"));
  QuitRestoresTerminal();
}

// Sessions through the manager against OpenSSH's sshd, started by Enter, by "r" and by a double
// click; the list shows the time the session runner recorded.
TEST_F(ManagerE2E, SessionsReturnToTheList) {
  Sshd sshd;
  const KeyFiles key = MakeKey(sshd.Dir(), "id", "ed25519");
  sshd.Authorize(key.public_line);

  auto local = MakeConnection("s1", "本机", "本地", "127.0.0.1", sshd.Port(), sshd.User(), "key");
  local.Auth.KeyPath = key.private_path;
  WriteConfig({MakeConnection("o1", "其他", "别处", "10.9.9.9", 22, "x", "agent"), local});
  TrustHost(sshd.Port(), sshd.HostKey());
  Start();
  ASSERT_TRUE(tmux_->WaitFor("本机"));
  EXPECT_FALSE(ShowsTime(tmux_->Capture(), "本机"));

  // Once the launch has left the list: proves the remote shell answers, then leaves it.
  int run = 0;
  const auto use_shell_and_exit = [&] {
    const std::string marker = "vesk-e2e-" + std::to_string(++run);
    ASSERT_TRUE(tmux_->WaitUntil(
        [](const std::string& s) { return s.find("与 本机 的会话已结束") == std::string::npos; },
        "the session screen"));
    tmux_->SendText("echo " + marker + "-$((6*7))");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor(marker + "-42")) << sshd.Log();
    tmux_->SendText("exit");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("与 本机 的会话已结束"));
  };

  tmux_->SendKeys({"j", "j", "j", "Enter"});  // past 别处, 其他 and 本地 to 本机
  use_shell_and_exit();
  EXPECT_TRUE(tmux_->WaitUntil([](const std::string& s) { return ShowsTime(s, "本机"); },
                               "the last-connected time on the row"));
  EXPECT_TRUE(LoadConfig().Connections.at(1).LastConnectedAt.has_value());

  tmux_->SendKeys({"r"});
  use_shell_and_exit();

  Click(5, 3);  // the 其他 row: a click on another row does not pair with the next one
  EXPECT_TRUE(WaitSelected("其他"));
  DoubleClick(5, 5);  // the 本机 row
  use_shell_and_exit();
  QuitRestoresTerminal();
}

// Runs the manager with standard input not a terminal; its output (both streams) and exit code.
std::pair<std::string, int> RunWithoutTerminal(const std::string& home) {
  const std::string cmd = "HOME='" + home + "' '" VESK_BINARY "' </dev/null 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(ManagerE2E, StartUpFailuresPrintOneLineAndExitWith1) {
  auto [out, code] = RunWithoutTerminal(home_.Path());
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.starts_with("运行失败: ") && out.find('\n') == out.size() - 1) << out;

  // A broken settings file stops the manager before it touches the terminal.
  WriteText(ConfigPath(), "{not json");
  std::tie(out, code) = RunWithoutTerminal(home_.Path());
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.starts_with("解析配置失败(") && out.find('\n') == out.size() - 1) << out;
}

}  // namespace
}  // namespace vesk::test
