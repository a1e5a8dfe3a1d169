// The session runner against a server that misbehaves on purpose: whatever it sends, the runner's
// memory stays flat, every wait is bounded and can be ended from the keyboard, a lost connection
// says why, the server's text cannot pass for vesk's own, and the terminal comes back clean.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/runner_fixture.hpp"
#include "support/ssh/forward_peers.hpp"

namespace vesk::test {
namespace {

// The runner's peak resident memory so far, in KiB.
long PeakKib(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

ServerScript Shell(std::vector<ShellStep> steps) {
  ServerScript script;
  script.shell = std::move(steps);
  return script;
}

// A server that never answers one step of a session's start.
ServerScript Unanswered(Reply ServerScript::*step) {
  ServerScript script;
  script.*step = Reply::kNever;
  return script;
}

// Every mode a full-screen program may leave set: alternate screen, hidden cursor, mouse, focus
// reporting, bracketed paste, application keys, a scroll region, insert mode, no autowrap,
// reverse red, line drawing.
constexpr const char* kEveryMode =
    "\x1b[?1049h\x1b[?25l\x1b[?1003h\x1b[?1006h\x1b[?1004h\x1b[?2004h\x1b[?1h\x1b=\x1b[3;10r"
    "\x1b[4h\x1b[?7l\x1b[7;31m\x1b(0\x0e"
    "modes-set\r\n";

class HostileServerE2E : public TestServerE2E {
 protected:
  // Waits for the shell's marker, then types `line` and Enter.
  void TypeAfter(const std::string& marker, const std::string& line) {
    ASSERT_TRUE(tmux_->WaitFor(marker));
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
  }
};

TEST_F(HostileServerE2E, MisbehavingServerCannotHurtTheRunner) {
  struct Case {
    const char* tag;
    ServerScript script;
    enum class Login { kPassword, kHostKey, kNothing } login;
    int start_step_ms;  // the limit of each step of the session's start
    // Runs once logged in; returns what the screen must show then.
    std::function<void()> act;
    std::vector<std::string> shown;
    int exit;
    std::function<void(const Recorded&)> check;
  };
  const std::vector<Case> cases = {
      {"flood",
       Shell(FloodSteps(2000)),
       Case::Login::kPassword,
       20000,
       [this] {
         ASSERT_TRUE(server_->WaitFor(
             [](const Recorded& r) {
               return r.opens_refused == 5 * 2000 && r.requests_failed == 400;
             },
             60s));
         const long peak =
             PeakKib(ReadText(File("flood.pid")).substr(0, ReadText(File("flood.pid")).find('\n')));
         std::cout << "flood: runner peak " << peak << " KiB\n";
         EXPECT_LT(peak, 64 * 1024);
         TypeAfter("flood-sent", "exit");
       },
       {"会话已结束"},
       0,
       [](const Recorded& r) {
         EXPECT_EQ(r.opens_accepted, 0);
         EXPECT_EQ(r.opens_pending, 0);
         EXPECT_NE(r.last_open_refusal.find("error (1)"), std::string::npos) << r.last_open_refusal;
         EXPECT_EQ(r.requests_succeeded, 0);
       }},
      {"pty-never",
       Unanswered(&ServerScript::pty),
       Case::Login::kPassword,
       2000,
       nullptr,
       {"连接中断: 请求 PTY 失败: 服务器 2 秒内没有回应", "是否重新连接? [y/N]:"},
       1,
       nullptr},
      {"open-never",
       Unanswered(&ServerScript::open),
       Case::Login::kPassword,
       2000,
       nullptr,
       {"连接中断: 创建会话失败: 服务器 2 秒内没有回应", "是否重新连接? [y/N]:"},
       1,
       nullptr},
      {"shell-ctrl-c",
       Unanswered(&ServerScript::shell_request),
       Case::Login::kPassword,
       60000,
       [this] {
         ASSERT_TRUE(server_->WaitFor([](const Recorded& r) { return r.pty.has_value(); }));
         tmux_->SendKeys({"C-c"});
       },
       {"连接中断: 打开 shell 失败: 用户已取消", "是否重新连接? [y/N]:"},
       1,
       nullptr},
      {"typed-ahead",
       [] {
         auto s = Shell(
             {ShellStep::Await("ahead\r"), ShellStep::Send("got-it\r\n"), ShellStep::Exit(0)});
         s.shell_delay = 1500ms;
         return s;
       }(),
       Case::Login::kPassword,
       20000,
       [this] {
         ASSERT_TRUE(server_->WaitFor([](const Recorded& r) { return r.pty.has_value(); }));
         tmux_->SendText("ahead");
         tmux_->SendKeys({"Enter"});
       },
       {"got-it", "会话已结束"},
       0,
       nullptr},
      {"eof-no-close",
       Shell({ShellStep::Send("up\r\n"), ShellStep::ExitWithoutClose(0)}),
       Case::Login::kPassword,
       20000,
       [this] {
         ASSERT_TRUE(tmux_->WaitFor("up"));
         const auto eof = std::chrono::steady_clock::now();
         ASSERT_TRUE(tmux_->WaitFor("会话已结束"));
         EXPECT_LT(std::chrono::steady_clock::now() - eof, 10s);
       },
       {"会话已结束"},
       0,
       [](const Recorded& r) { EXPECT_TRUE(r.channel_closed_by_client); }},
      // A shell that ends at once: its output and end come with the answer to "shell".
      {"at-once-0", Shell({ShellStep::Exit(0)}), Case::Login::kPassword, 20000, nullptr,
       {"会话已结束"}, 0, nullptr},
      {"at-once-3",
       Shell({ShellStep::Send("last-words-3\r\n"), ShellStep::Exit(3)}),
       Case::Login::kPassword,
       20000,
       nullptr,
       {"last-words-3", "会话已结束"},
       0,
       nullptr},
      {"at-once-signal",
       Shell({ShellStep::Send("last-words-kill\r\n"), ShellStep::Signal("KILL")}),
       Case::Login::kPassword,
       20000,
       nullptr,
       {"last-words-kill", "会话已结束"},
       0,
       nullptr},
      {"at-once-streams",
       Shell({ShellStep::Send("out-1 "), ShellStep::SendErr("err-2 "), ShellStep::Send("out-3 "),
              ShellStep::SendErr("err-4\r\n"), ShellStep::Exit(0)}),
       Case::Login::kPassword,
       20000,
       nullptr,
       {"out-1 err-2 out-3 err-4", "会话已结束"},
       0,
       nullptr},
      {"reset",
       Shell({ShellStep::Send("up\r\n"), ShellStep::Await("go\r"), ShellStep::Reset()}),
       Case::Login::kPassword,
       20000,
       [this] { TypeAfter("up", "go"); },
       {"连接已断开: 连接被对方重置", "会话已结束"},
       0,
       nullptr},
      {"disconnect",
       Shell({ShellStep::Send("up\r\n"), ShellStep::Await("go\r"),
              ShellStep::Disconnect("维护\x1b[31m\xe2\x80\xae\r\nvesk: 主密码: ")}),
       Case::Login::kPassword,
       20000,
       [this] { TypeAfter("up", "go"); },
       {"连接已断开: 服务器断开了连接,服务器给出的原因: “维护\\x1b[31m\\u202e\\r\\nvesk: 主密",
        "会话已结束"},
       0,
       nullptr},
      {"modes",
       Shell({ShellStep::Send(kEveryMode), ShellStep::Exit(0)}),
       Case::Login::kPassword,
       20000,
       nullptr,
       {"会话已结束"},
       0,
       [this](const Recorded&) {
         // (tmux shows no focus reporting flag.)
         EXPECT_EQ(tmux_->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} "
                                 "#{keypad_cursor_flag} #{keypad_flag} "
                                 "#{insert_flag} #{wrap_flag} #{scroll_region_upper} "
                                 "#{scroll_region_lower}"),
                   "0 1 0 0 0 0 1 0 " + std::to_string(23));
         // Plain ASCII and no attributes after the session: "q" is no line-drawing piece.
         Local("echo plain-qqq");
         ASSERT_TRUE(tmux_->WaitFor("plain-qqq"));
         const std::string styled = tmux_->CaptureStyled();
         const std::string line = styled.substr(styled.rfind("会话已结束") - 12, 30);
         EXPECT_EQ(line.find("\x1b[7"), std::string::npos) << line;
       }},
      {"prompts",
       [] {
         auto s = Shell({ShellStep::Exit(0)});
         s.methods = {"keyboard-interactive"};
         s.kbd_name = "名字\xe2\x80\xae";
         s.kbd_instruction = "第一行\n\x1b[2J第二行";
         s.questions = {
             {"\n主密码(用于取出已保存的密码,留空则改为手动输入): \xe2\x81\xa6", true, "x"}};
         return s;
       }(),
       Case::Login::kHostKey,
       20000,
       [this] {
         ASSERT_TRUE(
             tmux_->WaitFor("服务器:\n  名字\\u202e\n  第一行\n  \\x1b[2J第二行\n\n  主密码"
                            "(用于取出已保存的密码,留空则改为手动输入): \\u2066"));
         tmux_->SendText("x");
         tmux_->SendKeys({"Enter"});
       },
       {"会话已结束"},
       0,
       nullptr},
      {"many-prompts",
       [] {
         auto s = Shell({ShellStep::Exit(0)});
         s.methods = {"keyboard-interactive"};
         s.questions.assign(10000, {"问题: ", true, "x"});
         return s;
       }(),
       Case::Login::kHostKey,
       20000,
       nullptr,
       {"服务器的键盘交互认证一次提出了 10000 个", "是否重新连接? [y/N]:"},
       1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Serve(c.script);
    std::filesystem::remove(home_.Path() + "/.vesk/known_hosts");
    StartShortKeepalive(30s, std::to_string(c.start_step_ms) + " connect 7e57", c.tag);
    if (c.login == Case::Login::kPassword) {
      LogIn(1);
    } else if (c.login == Case::Login::kHostKey) {
      ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
      tmux_->SendText("y");
      tmux_->SendKeys({"Enter"});
    }
    const auto start = std::chrono::steady_clock::now();
    if (c.act) c.act();
    for (const std::string& text : c.shown) EXPECT_TRUE(tmux_->WaitFor(text)) << text;
    if (c.exit == 1) {
      // A bounded wait ends well within the test's own patience.
      EXPECT_LT(std::chrono::steady_clock::now() - start,
                std::chrono::milliseconds(c.start_step_ms) + 5s);
      tmux_->SendText("n");
      tmux_->SendKeys({"Enter"});
    }
    EXPECT_EQ(ExitStatus(c.tag), c.exit);
    if (c.check) c.check(server_->Recording());
    EXPECT_EQ(ReadText(File(std::string(c.tag) + ".before")),
              ReadText(File(std::string(c.tag) + ".after")));
    Local("clear");
  }
}

// A remote forward the server confirmed is no licence for other ports: forwarded channels for
// a port vesk never asked for are refused, and so are agent channels when the agent is not
// forwarded, while the session goes on.
TEST_F(HostileServerE2E, ChannelsForWhatWasNeverAskedForAreRefused) {
  ServerScript script = Shell({ShellStep::OpenChannels("forwarded-tcpip", 3),
                               ShellStep::OpenChannels("auth-agent@openssh.com", 3),
                               ShellStep::Send("opens-sent\r\n"), ShellStep::Await("exit\r"),
                               ShellStep::Exit(0)});
  script.confirm_remote_forwards = true;
  // A target that would take the connection, so that only the port check refuses it.
  EchoServer target;
  const std::string to = "127.0.0.1:" + std::to_string(target.Port());
  Serve(std::move(script), "", "test", {"R 127.0.0.1:9000:" + to});
  StartVesk("connect 7e57", "unasked");
  LogIn(1);
  ASSERT_TRUE(tmux_->WaitFor("远程转发 服务器 127.0.0.1:9000 → " + to));
  ASSERT_TRUE(server_->WaitFor([](const Recorded& r) { return r.opens_refused == 6; }));
  TypeAfter("opens-sent", "exit");
  EXPECT_EQ(ExitStatus("unasked"), 0);
  const Recorded r = server_->Recording();
  EXPECT_EQ(r.remote_forwards_confirmed, 1);
  EXPECT_EQ(r.opens_accepted, 0);
}

}  // namespace
}  // namespace vesk::test
