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
    writeConfig(
        {web1, db, MakeConnection("c3", "web-02", "生产环境", "10.0.0.2", 22, "root", "agent")});
  }
};

TEST_F(ManagerListE2E, FirstScreen) {
  start();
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
  EXPECT_TRUE(tmux->WaitUntil([&](const std::string& s) { return s == want; }, want));
  EXPECT_TRUE(waitSelected("生产环境"));
  EXPECT_EQ(tmux->Format("#{alternate_on}"), "1");
  quitRestoresTerminal();
}

TEST_F(ManagerListE2E, KeysWrapFoldAndFilter) {
  start();
  tmux->SendKeys({"Up"});  // from the first row to the last
  EXPECT_TRUE(waitSelected("db-01"));
  tmux->SendKeys({"Down"});
  EXPECT_TRUE(waitSelected("生产环境"));

  tmux->SendKeys({"Enter"});
  EXPECT_TRUE(tmux->WaitFor(" ▸ 生产环境 (2)"));
  EXPECT_TRUE(waitGone("web-01"));
  EXPECT_TRUE(waitSelected("生产环境"));
  tmux->SendKeys({"Space"});
  EXPECT_TRUE(tmux->WaitFor("web-01"));

  tmux->SendKeys({"/"});
  EXPECT_TRUE(tmux->WaitFor(" 过滤: ▌"));
  EXPECT_TRUE(tmux->WaitFor("输入过滤关键字  Enter 确认  Esc 清除"));
  tmux->SendText("DB q");  // upper case matches, "q" is typed, not a quit
  EXPECT_TRUE(tmux->WaitFor(" 过滤: DB q▌"));
  EXPECT_TRUE(tmux->WaitFor("  没有匹配的连接"));
  tmux->SendKeys({"BSpace", "BSpace"});
  EXPECT_TRUE(tmux->WaitFor(" 过滤: DB▌"));
  EXPECT_TRUE(waitGone("web-01"));
  EXPECT_TRUE(tmux->WaitFor("db-01"));
  tmux->SendKeys({"Enter"});
  EXPECT_TRUE(tmux->WaitUntil(
      [](const std::string& s) {
        return s.find(" 过滤: DB\n") != std::string::npos &&
               s.find("Enter 连接") != std::string::npos;
      },
      "the confirmed filter and the list's key help"));
  tmux->SendKeys({"/", "Escape"});
  EXPECT_TRUE(waitGone(" 过滤: "));
  EXPECT_TRUE(tmux->WaitFor("web-01"));
  quitRestoresTerminal();
}

TEST_F(ManagerListE2E, MouseHoverAndClickFolding) {
  start();
  pointAt(10, 4);  // web-02
  EXPECT_TRUE(tmux->WaitUntil(
      [&](const std::string&) {
        const auto line = styledLine("web-02");
        return line.find("4m") != std::string::npos && line.find("48;5;39m") == std::string::npos;
      },
      "web-02 underlined under the pointer"));
  click(3, 5);  // the 测试 header
  EXPECT_TRUE(tmux->WaitFor(" ▸ 测试 (1)"));
  EXPECT_TRUE(waitGone("db-01"));
  EXPECT_TRUE(waitSelected("测试"));
  click(3, 5);
  EXPECT_TRUE(tmux->WaitFor("db-01"));
  quitRestoresTerminal();
}

// Eight lines hold three rows: the list scrolls under the title and above the key help, and
// the mouse hits the rows that are shown.
TEST_F(ManagerListE2E, ScrollsOnASmallTerminal) {
  start(/*keyring=*/false, 80, 8);
  tmux->SendKeys({"Up"});  // to the last row, db-01
  const auto screenLine = [](const std::string& screen, int n) {
    std::istringstream lines(screen);
    std::string line;
    for (int i = 0; i <= n; ++i) std::getline(lines, line);
    return line;
  };
  EXPECT_TRUE(tmux->WaitUntil(
      [&](const std::string& s) {
        return screenLine(s, 0).starts_with(" vesk") &&
               screenLine(s, 2).find("web-02") != std::string::npos &&
               screenLine(s, 4).find("db-01") != std::string::npos &&
               screenLine(s, 7).starts_with(" Enter 连接");
      },
      "rows web-02 to db-01 between the title and the key help"));
  EXPECT_TRUE(waitSelected("db-01"));
  click(3, 3);  // the 测试 header on the fourth line
  EXPECT_TRUE(tmux->WaitFor(" ▸ 测试 (1)"));
  EXPECT_TRUE(waitSelected("测试"));
  quitRestoresTerminal();
}

// Sessions through the manager against OpenSSH's sshd, started by Enter, by "r" and by a double
// click; the list shows the time the session runner recorded.
TEST_F(ManagerE2E, SessionsReturnToTheList) {
  Sshd sshd;
  const KeyFiles key = MakeKey(sshd.dir(), "id", "ed25519");
  sshd.Authorize(key.publicLine);

  auto local = MakeConnection("s1", "本机", "本地", "127.0.0.1", sshd.port(), sshd.user(), "key");
  local.Auth.KeyPath = key.privatePath;
  writeConfig({MakeConnection("o1", "其他", "别处", "10.9.9.9", 22, "x", "agent"), local});
  trustHost(sshd.port(), sshd.hostKey());
  start();
  ASSERT_TRUE(tmux->WaitFor("本机"));
  EXPECT_FALSE(showsTime(tmux->Capture(), "本机"));

  // Once the launch has left the list: proves the remote shell answers, then leaves it.
  int run = 0;
  const auto useShellAndExit = [&] {
    const std::string marker = "vesk-e2e-" + std::to_string(++run);
    ASSERT_TRUE(tmux->WaitUntil(
        [](const std::string& s) { return s.find("与 本机 的会话已结束") == std::string::npos; },
        "the session screen"));
    tmux->SendText("echo " + marker + "-$((6*7))");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor(marker + "-42")) << sshd.Log();
    tmux->SendText("exit");
    tmux->SendKeys({"Enter"});
    ASSERT_TRUE(tmux->WaitFor("与 本机 的会话已结束"));
  };

  tmux->SendKeys({"j", "j", "j", "Enter"});  // past 别处, 其他 and 本地 to 本机
  useShellAndExit();
  EXPECT_TRUE(tmux->WaitUntil([](const std::string& s) { return showsTime(s, "本机"); },
                              "the last-connected time on the row"));
  EXPECT_TRUE(loadConfig().Connections.at(1).LastConnectedAt.has_value());

  tmux->SendKeys({"r"});
  useShellAndExit();

  click(5, 3);  // the 其他 row: a click on another row does not pair with the next one
  EXPECT_TRUE(waitSelected("其他"));
  doubleClick(5, 5);  // the 本机 row
  useShellAndExit();
  quitRestoresTerminal();
}

// Runs the manager with standard input not a terminal; its output (both streams) and exit code.
std::pair<std::string, int> runWithoutTerminal(const std::string& home) {
  const std::string cmd = "HOME='" + home + "' '" VESK_BINARY "' </dev/null 2>&1";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(ManagerE2E, StartUpFailuresPrintOneLineAndExitWith1) {
  auto [out, code] = runWithoutTerminal(home.path());
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.starts_with("运行失败: ") && out.find('\n') == out.size() - 1) << out;

  // A broken settings file stops the manager before it touches the terminal.
  WriteText(configPath(), "{not json");
  std::tie(out, code) = runWithoutTerminal(home.path());
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(out.starts_with("解析配置失败(") && out.find('\n') == out.size() - 1) << out;
}

}  // namespace
}  // namespace vesk::test
