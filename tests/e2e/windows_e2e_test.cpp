// The Windows program as a Windows user meets it: vesk.exe under Wine in a tmux console,
// against OpenSSH's sshd on 127.0.0.1. windows/test.sh runs these with VESK_WINDOWS_EXE (the
// executable) and WINEPREFIX (a prepared Wine prefix) set; without them they skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/env.hpp"
#include "support/ssh/agents.hpp"
#include "support/ssh/forward_peers.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"
#include "support/ssh/test_server.hpp"
#include "support/tmux/tmux.hpp"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "wine pw 1";
// Wine starts slowly on a loaded machine; the screens themselves come quickly after that.
constexpr auto kWineTimeout = 60s;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class WineE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("VESK_WINDOWS_EXE");
    const char* prefix = std::getenv("WINEPREFIX");
    if (exe == nullptr || prefix == nullptr) {
      GTEST_SKIP() << "needs VESK_WINDOWS_EXE and WINEPREFIX (run by windows/test.sh)";
    }
    exe_ = exe;
    sshd_ = std::make_unique<Sshd>("ed25519");
    // The program's home is the prefix's own profile folder: Wine sets USERPROFILE itself.
    home_ = std::string(prefix) + "/drive_c/users/" + sshd_->User();
    RemoveOwnFiles();
  }

  void TearDown() override {
    tmux_.reset();
    if (!home_.empty()) RemoveOwnFiles();
  }

  void RemoveOwnFiles() const {
    std::filesystem::remove_all(SettingsDir());
    std::filesystem::remove_all(home_ + "/.ssh");
    std::filesystem::remove(ExitFile());
    std::filesystem::remove(home_ + "/drawn");
  }

  std::string SettingsDir() const { return home_ + "/.vesk"; }
  std::string ExitFile() const { return home_ + "/vesk-exit-code"; }

  // The program's exit code once it has ended; empty when it still runs at the deadline.
  std::optional<int> ExitCode() const {
    const auto deadline = std::chrono::steady_clock::now() + kWineTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = ReadFile(ExitFile()).value_or("");
      if (text.ends_with("\n")) return std::stoi(text);
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  std::string ConfigPath() const { return SettingsDir() + "/config.json"; }
  std::string ConfigText() const { return ReadFile(ConfigPath()).value_or(""); }

  // Starts vesk.exe with `args` in a fresh console.
  void Start(const std::vector<std::string>& args, int width = 80, int height = 24) {
    StartExe(exe_, args, width, height);
  }
  // With `output`, the program's standard output goes to that file instead of the console.
  void StartExe(const std::string& exe, const std::vector<std::string>& args, int width = 80,
                int height = 24, const std::string& output = "") {
    // The exit code goes to a file: tmux at times leaves an ended pane unreaped, its status
    // unknown.
    std::filesystem::remove(ExitFile());
    TmuxOptions o;
    // Wine leaves the terminal's ISIG on, so Ctrl+C reaches this shell too: it must outlive it
    // (a trap, unlike ignoring, is not passed on to Wine).
    const std::string redirect = output.empty() ? "" : " > '" + output + "'";
    const std::string shell =
        "trap : INT; \"$@\"" + redirect + "; echo $? > '" + ExitFile() + "'";
    o.command = {"/bin/sh", "-c", shell, "sh", "wine", exe};
    o.command.insert(o.command.end(), args.begin(), args.end());
    o.env = {{"WINEDEBUG", "-all"}};
    o.width = width;
    o.height = height;
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->Ok()) << tmux_->Error();
  }

  // A key connection saved in the settings file, its key authorized by sshd; with `command`,
  // the key runs that command instead of a shell.
  void SaveKeyConnection(const std::string& id, const std::string& name,
                         const std::string& command = "",
                         const std::vector<std::string>& forwards = {}) {
    std::filesystem::create_directories(home_ + "/.ssh");
    const KeyFiles key = MakeKey(home_ + "/.ssh", "id_ed25519", "ed25519");
    sshd_->Authorize(command.empty() ? key.public_line
                                     : "command=\"" + command + "\" " + key.public_line);
    model::Connection conn;
    conn.ID = id;
    conn.Name = name;
    conn.Group = "实验";
    conn.Host = "127.0.0.1";
    conn.Port = sshd_->Port();
    conn.Username = sshd_->User();
    conn.Auth.Type = "key";
    conn.Auth.KeyPath = "~/.ssh/id_ed25519";
    conn.forwards = forwards;
    store::Config cfg;
    cfg.Connections.push_back(conn);
    ASSERT_TRUE(store::New(ConfigPath()).Save(cfg).has_value());
  }

  // A password login that depends on none of the machine's password files: the project's own
  // SSH server, for the same user name, whose shell says it is ready and ends at "exit".
  std::unique_ptr<TestServer> PasswordServer() const {
    ServerScript script = PasswordScript();
    script.shell = {ShellStep::Send("wine-shell-ready\r\n"), ShellStep::Await("exit\r"),
                    ShellStep::Exit(0)};
    return std::make_unique<TestServer>(script);
  }
  ServerScript PasswordScript() const {
    ServerScript script;
    script.user = sshd_->User();
    script.methods = {"password"};
    script.password = kPassword;
    return script;
  }

  // Answers the password prompt, found by the user and host and the blank before its Chinese
  // words.
  void TypePassword() {
    ASSERT_TRUE(tmux_->WaitFor(sshd_->User() + "@127.0.0.1 ", kWineTimeout));
    ASSERT_TRUE(WaitForWineToReadKeys());
    tmux_->SendText(kPassword);
    tmux_->SendKeys({"Enter"});
  }

  void TrustHost(int port, const std::string& host_key) {
    std::filesystem::create_directories(SettingsDir());
    std::ofstream(SettingsDir() + "/known_hosts", std::ios::app)
        << "[127.0.0.1]:" << port << " " << host_key << "\n";
  }

  void TrustHost() { TrustHost(sshd_->Port(), sshd_->HostKey()); }

  // Wine turns its terminal's echo off only once it reads the console: a key sent before that
  // is echoed and read as text by the terminal itself.
  ::testing::AssertionResult WaitForWineToReadKeys() const {
    const std::string tty =
        tmux_->Run({"display-message", "-p", "-t", "vesk", "#{pane_tty}"}).value_or("");
    const std::string path = tty.substr(0, tty.find('\n'));
    return tmux_->WaitUntil(
        [&](const std::string&) {
          const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
          termios mode{};
          const bool raw = fd >= 0 && tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
          if (fd >= 0) close(fd);
          return raw;
        },
        "the terminal's echo off", kWineTimeout);
  }

  // Opens the form from the list. A key typed while Wine is still switching the console's
  // modes can be lost: press again until the form is there.
  void OpenForm() const {
    ASSERT_TRUE(tmux_->WaitFor("按 a 新增", kWineTimeout));
    ASSERT_TRUE(tmux_->WaitUntil(
        [&](const std::string& screen) {
          if (screen.find("新增连接") != std::string::npos) return true;
          tmux_->SendKeys({"a"});
          return tmux_->WaitFor("新增连接", 2s).operator bool();
        },
        "the form", kWineTimeout));
    // A press repeated while the machine was slow to draw the form went into its first field.
    tmux_->SendKeys({"C-u"});
  }

  void AnswerHostQuestion() {
    ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:", kWineTimeout));
    tmux_->SendText("y");
    tmux_->SendKeys({"Enter"});
  }

  // Types into the remote shell and waits for what it answers.
  ::testing::AssertionResult Remote(const std::string& line, const std::string& answer,
                                    std::chrono::milliseconds timeout = kWineTimeout) {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
    return tmux_->WaitFor(answer, timeout);
  }

  std::string exe_;
  std::string home_;
  std::unique_ptr<Sshd> sshd_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(WineE2E, QuickConnectWithPasswordFromTrustToExit) {
  const auto server = PasswordServer();
  const std::string target = sshd_->User() + "@127.0.0.1:" + std::to_string(server->Port());
  Start({"quick", target});
  // What Wine draws, as bytes: its screen shows CJK one cell wide, so it is not compared there.
  const std::string drawn = home_ + "/drawn";
  tmux_->Run({"pipe-pane", "-t", "vesk", "cat > '" + drawn + "'"});
  ASSERT_TRUE(tmux_->WaitFor("正在连接 " + target, kWineTimeout));
  AnswerHostQuestion();
  ASSERT_TRUE(tmux_->WaitFor(sshd_->User() + "@127.0.0.1 的密码:", kWineTimeout));
  // The line written after the host key was saved reaches the console as the text it is.
  EXPECT_NE(ReadFile(drawn).value_or("").find("主机密钥已保存至"), std::string::npos);
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("wine-shell-ready", kWineTimeout));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor("会话已结束", kWineTimeout));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(server->Recording().passwords, std::vector<std::string>{kPassword});
  const std::string known = ReadFile(SettingsDir() + "/known_hosts").value_or("");
  EXPECT_EQ(Count(known, "[127.0.0.1]:" + std::to_string(server->Port()) + " "), 1u) << known;
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));  // a quick target saves nothing
}

TEST_F(WineE2E, SavedKeyConnectionAsksAboutTheHostOnce) {
  SaveKeyConnection("c0ffee", "本机");
  Start({"connect", "c0ffee"});
  ASSERT_TRUE(tmux_->WaitFor("正在连接 本机 (" + sshd_->User() + "@127.0.0.1:", kWineTimeout));
  AnswerHostQuestion();
  ASSERT_TRUE(Remote("unset HISTFILE; echo first-$((6*7))", "first-42"));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Count(ConfigText(), "\"lastConnectedAt\""), 1u) << ConfigText();

  // Known now: no question the second time.
  Start({"connect", "c0ffee"});
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo second-$((2+3))", "second-5"));
  EXPECT_EQ(tmux_->Capture().find("是否信任"), std::string::npos);
  // The remote terminal has the console's size. (Wine's console keeps the size it started with
  // when the terminal around it is resized, so following a resize cannot be shown here.)
  ASSERT_TRUE(Remote("clear; stty size", "24 80"));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
}

// A local and a remote forward of the Windows program (Winsock listener and dial, relays in the
// session's loop) carry bytes both ways with a half-close beside the shell, and the local port
// is free once the run ends.
TEST_F(WineE2E, LocalAndRemoteForwardsCarryBytesBesideTheShell) {
  EchoServer echo;
  const int local = FreePort();
  const int remote = FreePort();
  const std::string target = ":127.0.0.1:" + std::to_string(echo.Port());
  SaveKeyConnection("f0", "fw", "",
                    {"L " + std::to_string(local) + target, "R " + std::to_string(remote) + target});
  TrustHost();
  Start({"connect", "f0"});
  ASSERT_TRUE(Remote("unset HISTFILE; echo shell-$((6*7))", "shell-42"));
  EXPECT_EQ(RoundTrip(local, "through wine"), "echo:through wine");
  EXPECT_EQ(RoundTrip(remote, "back through wine"), "echo:back through wine");
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_GE(ListenOn(local).Get(), 0);
}

// A server that stops answering (its session processes stopped, the TCP connection up) is given
// up by the Windows runner too, and a full-screen remote program's modes do not outlive the
// session. The runner here is vesk's with a keepalive interval of one second.
TEST_F(WineE2E, SilentServerEndsTheSessionAndTheConsoleIsReset) {
  const char* runner = std::getenv("VESK_WINDOWS_SHORT_KEEPALIVE_EXE");
  if (runner == nullptr) GTEST_SKIP() << "needs VESK_WINDOWS_SHORT_KEEPALIVE_EXE";
  SaveKeyConnection("c0ffee", "本机");
  TrustHost();
  StartExe(runner, {"1000", "connect", "c0ffee"});
  ASSERT_TRUE(Remote("unset HISTFILE; echo up-$((6*7))", "up-42"));
  ASSERT_TRUE(Remote(R"(printf '\033[?1049h\033[?25l\033[?1003h\033[?1006h'; echo full-$((5*5)))",
                     "full-25"));
  const std::vector<pid_t> session = sshd_->SessionProcesses();
  ASSERT_FALSE(session.empty());
  const auto stopped = std::chrono::steady_clock::now();
  for (const pid_t pid : session) kill(pid, SIGSTOP);
  const std::optional<int> code = ExitCode();
  const auto took = std::chrono::steady_clock::now() - stopped;
  for (const pid_t pid : session) kill(pid, SIGKILL);
  EXPECT_EQ(code, 0);
  std::cout << "the Windows session ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the server stopped\n";
  EXPECT_LT(took, 15s);
  // The cursor is left out: Wine's console draws its own and hides tmux's while it redraws.
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}"), "0 0 0");
}

// A server that never answers the pty request ends the Windows attempt within the step limit
// (two seconds here) with the reconnect question.
TEST_F(WineE2E, AnUnansweredPtyRequestEndsTheAttemptWithinTheLimit) {
  const char* runner = std::getenv("VESK_WINDOWS_SHORT_KEEPALIVE_EXE");
  if (runner == nullptr) GTEST_SKIP() << "needs VESK_WINDOWS_SHORT_KEEPALIVE_EXE";
  ServerScript script = PasswordScript();
  script.pty = Reply::kNever;
  TestServer server(script);
  TrustHost(server.Port(), server.HostKey());
  const std::string target = sshd_->User() + "@127.0.0.1:" + std::to_string(server.Port());
  StartExe(runner, {"30000", "2000", "quick", target});
  const std::string drawn = home_ + "/drawn";
  tmux_->Run({"pipe-pane", "-t", "vesk", "cat > '" + drawn + "'"});
  TypePassword();
  ASSERT_TRUE(server.WaitFor([](const Recorded& r) { return r.pty.has_value(); }, kWineTimeout));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(tmux_->WaitFor("[y/N]:", kWineTimeout));
  const auto took = std::chrono::steady_clock::now() - asked;
  std::cout << "the unanswered pty request ended the attempt after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 10s);
  EXPECT_NE(ReadFile(drawn).value_or("").find("请求 PTY 失败: 服务器 2 秒内没有回应"),
            std::string::npos);
  tmux_->SendText("n");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_FALSE(server.Recording().shell_started);
}

// A remote program that leaves every mode set: after the session, the console is back to
// plain text, whatever of it Wine passed on to the terminal.
TEST_F(WineE2E, EveryModeARemoteProgramSetIsResetAfterTheSession) {
  ServerScript script = PasswordScript();
  script.shell = {ShellStep::Send(
                      "\x1b[?1049h\x1b[?25l\x1b[?1003h\x1b[?1006h\x1b[?1004h\x1b[?2004h\x1b[?1h"
                      "\x1b=\x1b[3;10r\x1b[4h\x1b[?7l\x1b[7;31m\x1b(0\x0e" "modes-set\r\n"),
                  ShellStep::Await("exit\r"), ShellStep::Exit(0)};
  const auto server = std::make_unique<TestServer>(script);
  TrustHost(server->Port(), server->HostKey());
  Start({"quick", sshd_->User() + "@127.0.0.1:" + std::to_string(server->Port())});
  TypePassword();
  ASSERT_TRUE(tmux_->WaitFor("modes-set", kWineTimeout));
  // Wine passes each of these modes on to the terminal: the reset is seen there.
  const std::string flags =
      "#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{keypad_cursor_flag} #{keypad_flag} "
      "#{insert_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}";
  EXPECT_EQ(tmux_->Format(flags), "1 1 1 1 1 1 0 2 9");
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(tmux_->Format(flags), "0 0 0 0 0 0 1 0 23");
  // The session's last line, drawn after the reset, carries no colour or reverse video.
  const std::string styled = tmux_->CaptureStyled();
  const size_t dead = styled.rfind("Pane is dead");
  ASSERT_NE(dead, std::string::npos);
  const std::string before = styled.substr(0, dead);
  EXPECT_EQ(before.find("\x1b[7"), std::string::npos) << before;
  EXPECT_EQ(before.find("31m"), std::string::npos) << before;
}

// A saved connection behind a saved bastion: the chain's relay runs over Winsock's loopback
// pair, and the bastion's log shows the channel it opened to the target.
TEST_F(WineE2E, JumpedSessionThroughABastion) {
  Sshd bastion("ed25519", "", "LogLevel DEBUG1\n");
  SaveKeyConnection("d1", "db");
  store::Config cfg = *store::New(ConfigPath()).Load();
  cfg.Connections[0].jump = "b1";
  model::Connection hop = cfg.Connections[0];
  hop.ID = "b1";
  hop.Name = "bastion";
  hop.Port = bastion.Port();
  hop.jump.clear();
  cfg.Connections.push_back(hop);
  ASSERT_TRUE(store::New(ConfigPath()).Save(cfg).has_value());
  bastion.Authorize(ReadFile(home_ + "/.ssh/id_ed25519.pub").value_or(""));
  TrustHost();
  TrustHost(bastion.Port(), bastion.HostKey());

  Start({"connect", "d1"});
  ASSERT_TRUE(Remote("unset HISTFILE; echo jumped-$((6*7))", "jumped-42")) << bastion.Log();
  EXPECT_NE(bastion.Log().find("target 127.0.0.1 port " + std::to_string(sshd_->Port())),
            std::string::npos)
      << bastion.Log();
  ASSERT_TRUE(
      Remote("clear; echo size-$(head -c 200000 /dev/zero | tr '\\0' x | wc -c)", "size-200000"));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  // Only the target's time is written.
  const auto saved = store::New(ConfigPath()).Load();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->Connections[0].LastConnectedAt);
  EXPECT_FALSE(saved->Connections[1].LastConnectedAt);
}

TEST_F(WineE2E, ManagerStartsTheSessionAsAChildAndTakesTheScreenBack) {
  SaveKeyConnection("c0ffee", "本机", "echo child-$((7*6)); sleep 1");
  TrustHost();
  Start({});
  ASSERT_TRUE(tmux_->WaitFor("本机", kWineTimeout));
  ASSERT_TRUE(WaitForWineToReadKeys());
  tmux_->SendKeys({"Down", "Enter"});  // from the group's row to the connection's
  ASSERT_TRUE(tmux_->WaitFor("child-42", kWineTimeout));
  ASSERT_TRUE(tmux_->WaitFor("与 本机 的会话已结束", kWineTimeout));
  EXPECT_EQ(Count(ConfigText(), "\"lastConnectedAt\""), 1u);
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);
}

// Enter and a command typed in one burst: the manager reads no further than the Enter, so the
// command reaches the remote shell of the session that Enter started.
TEST_F(WineE2E, KeysTypedAfterTheStartingEnterReachTheSession) {
  SaveKeyConnection("c0ffee", "本机");
  TrustHost();
  Start({});
  ASSERT_TRUE(tmux_->WaitFor("本机", kWineTimeout));
  ASSERT_TRUE(WaitForWineToReadKeys());
  tmux_->SendKeys({"Down"});  // from the group's row to the connection's
  tmux_->SendBytes("\runset HISTFILE; echo typed-ahead-$((6*7))\r");
  ASSERT_TRUE(tmux_->WaitFor("typed-ahead-42", kWineTimeout));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("与 本机 的会话已结束", kWineTimeout));
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);
}

// Keys without a character reach the remote program as a terminal sends them (Wine's console
// reports them as bare key codes), Backspace as DEL, and Ctrl+C interrupts the remote command
// while the session goes on.
TEST_F(WineE2E, SessionKeysReachTheRemoteProgram) {
  SaveKeyConnection("c0ffee", "本机");
  TrustHost();
  Start({"connect", "c0ffee"});
  const std::string drawn = home_ + "/drawn";
  tmux_->Run({"pipe-pane", "-t", "vesk", "cat > '" + drawn + "'"});
  // Wine's terminal keeps ISIG, so Ctrl+C comes as a signal beside the keys, not among them:
  // what is typed next waits until the remote terminal has echoed it.
  const auto interrupt = [&] {
    const size_t before = Count(ReadFile(drawn).value_or(""), "^C");
    tmux_->SendKeys({"C-c"});
    return tmux_->WaitUntil(
        [&](const std::string&) { return Count(ReadFile(drawn).value_or(""), "^C") > before; },
        "the remote terminal echoing ^C", kWineTimeout);
  };
  ASSERT_TRUE(Remote("unset HISTFILE; echo ready-$((6*7))", "ready-42"));

  ASSERT_TRUE(Remote("echo sleeping-$((6*7)); sleep 60", "sleeping-42"));
  ASSERT_TRUE(interrupt());
  ASSERT_TRUE(Remote("echo after-$((6*7))", "after-42", 20s));

  // Once the line runs, the remote terminal is back in its line mode and echoes what follows,
  // however late cat itself starts.
  ASSERT_TRUE(Remote("echo cat-$((6*7)); cat -v", "cat-42"));
  tmux_->SendKeys({"Up", "Escape"});
  // Wine tells a lone Esc from the start of a sequence by a pause.
  std::this_thread::sleep_for(300ms);
  tmux_->SendKeys({"DC"});
  tmux_->SendText("xy");
  tmux_->SendKeys({"BSpace"});
  tmux_->SendText("z");
  tmux_->SendKeys({"Enter"});
  // Once echoed by the remote terminal, once written by cat.
  EXPECT_TRUE(tmux_->WaitUntil(
      [](const std::string& screen) { return Count(screen, "^[[A^[^[[3~xz") >= 2; },
      "cat -v showing Up, Esc, Delete and the edited text", kWineTimeout));
  ASSERT_TRUE(interrupt());
  ASSERT_TRUE(Remote("echo done-$((6*7))", "done-42", 20s));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
}

// The program's standard output as a console that can stall: a FIFO, read on a thread of its own
// unless paused. Stalling Wine's console itself would stall the whole program, whose every
// console call waits while Wine's console cannot write.
class StallableReader {
 public:
  explicit StallableReader(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Run(); }) {}
  StallableReader(const StallableReader&) = delete;
  StallableReader& operator=(const StallableReader&) = delete;
  ~StallableReader() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  void Pause(bool pause) {
    {
      std::lock_guard lock(mu_);
      paused_ = pause;
    }
    changed_.notify_all();
  }
  // The writer has closed its end: the program has ended.
  bool Ended() const { return ended_; }
  std::string Text() const {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  void Run() {
    char buf[65536];
    for (;;) {
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return stopping_ || !paused_; });
        if (stopping_) return;
      }
      // A short wait, so that a pause or the end of the test is seen soon.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n == 0) {
        ended_ = true;
        return;
      }
      if (n < 0) continue;
      std::lock_guard lock(mu_);
      text_.append(buf, static_cast<size_t>(n));
    }
  }

  const int fd_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stopping_ = false;
  std::atomic<bool> ended_{false};
  std::string text_;
  std::thread thread_;
};

// A console that stops taking output while the remote program goes on writing: what it could not
// take stays with the channel and is taken back while new output keeps arriving, all of it, in
// order, and the session goes on. The remote program writes numbered lines at a steady pace,
// its count in a file, until told to stop, then a last line with the count. Each round stalls
// the console for longer than the session keeps the connection paused (so that the channel holds
// output back while more keeps coming in) and for less than the channel's window.
TEST_F(WineE2E, OutputHeldWhileTheConsoleStallsComesBackWholeAndInOrder) {
  const std::string dir = sshd_->Dir();
  const std::string script = dir + "/paced.pl";
  const std::string count_file = dir + "/count";
  const std::string stop_file = dir + "/stop";
  const std::string fifo = dir + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 111 bytes every 200 µs: about a packet each, 0.55 MB/s.
  std::ofstream(script) << R"(use strict; use Time::HiRes qw(time);
my ($count_file, $stop_file) = @ARGV;
my ($n, $next) = (0, time);
open(my $count, '+>', $count_file) or die;
until (-e $stop_file) {
  for (1..100) {
    $n++;
    syswrite(STDOUT, sprintf("t %08d %s\n", $n, 'y' x 100));
    $next += 0.0002;
    1 while time < $next;
  }
  sysseek($count, 0, 0);
  syswrite($count, sprintf("%012d\n", $n));
}
print "bulk-done-$n\n";
)";
  SaveKeyConnection("c0ffee", "本机", "perl " + script + " " + count_file + " " + stop_file);
  TrustHost();
  StallableReader console(fifo);
  StartExe(exe_, {"connect", "c0ffee"}, 80, 24, fifo);
  const auto written = [&] {
    const std::string text = ReadFile(count_file).value_or("");
    return text.size() >= 12 ? std::stol(text.substr(0, 12)) : 0L;
  };
  const auto shown = [&] {
    const std::string text = console.Text();
    const size_t at = text.rfind("\nt ");
    return at == std::string::npos ? 0L : std::atol(text.c_str() + at + 3);
  };
  // An ended session asks whether to connect again.
  const auto ended = [&](const std::string& screen) {
    return console.Ended() || screen.find("[y/N]") != std::string::npos;
  };
  ASSERT_TRUE(tmux_->WaitUntil([&](const std::string&) { return written() > 0; },
                               "the remote program writing", kWineTimeout));
  for (int round = 0; round < 20; ++round) {
    const long before = written();
    console.Pause(true);
    // 10000 lines: 2 s, 1.1 MB.
    const bool stalled = tmux_->WaitUntil(
        [&](const std::string& screen) { return ended(screen) || written() >= before + 10000; },
        "the remote program writing on while the console stalls", 20s);
    console.Pause(false);
    if (!stalled) {
      const long stopped_at = written();
      // A session that ended meanwhile says so once the console takes its last words.
      const bool goes_on = tmux_->WaitUntil(
          [&](const std::string& screen) { return ended(screen) || written() > stopped_at; },
          "the remote program going on once the console takes output again", 20s);
      FAIL() << "the remote program stopped in round " << round << " after "
             << stopped_at - before << " lines, the console had line " << shown() << "; "
             << (goes_on ? "it went on" : "it did not go on") << " once the console took output:\n"
             << tmux_->Capture();
    }
    const long last = written();
    ASSERT_TRUE(tmux_->WaitUntil(
        [&](const std::string& screen) { return ended(screen) || shown() >= last; },
        "the console catching up", kWineTimeout))
        << "round " << round;
    ASSERT_FALSE(ended(tmux_->Capture())) << "the session ended in round " << round << ":\n"
                                          << tmux_->Capture();
  }
  std::ofstream{stop_file};
  ASSERT_TRUE(tmux_->WaitUntil(ended, "the session's end", kWineTimeout));
  if (!console.Ended()) {
    tmux_->SendText("n");
    tmux_->SendKeys({"Enter"});
  }
  EXPECT_EQ(ExitCode(), 0) << tmux_->Capture();

  // Every line once, in order and whole (the remote terminal ends them with CR LF), then the
  // count.
  const std::string text = console.Text();
  size_t at = text.find("t 00000001 ");
  ASSERT_NE(at, std::string::npos);
  const std::string payload(100, 'y');
  long n = 0;
  for (;;) {
    char line[256];
    const int len = std::snprintf(line, sizeof line, "t %08ld %s\r\n", n + 1, payload.c_str());
    if (text.compare(at, static_cast<size_t>(len), line) != 0) break;
    at += static_cast<size_t>(len);
    ++n;
  }
  const std::string done = "bulk-done-" + std::to_string(n) + "\r\n";
  EXPECT_EQ(text.compare(at, done.size(), done), 0)
      << "after line " << n << ": " << text.substr(at, 300);
  EXPECT_GT(n, 20 * 10000);
}

// Esc closes the form (Wine's console gives it as a bare key code).
TEST_F(WineE2E, EscClosesTheForm) {
  Start({});
  OpenForm();
  tmux_->SendKeys({"Escape"});
  // Wine leaves cells of the form behind on its screen; "q" tells: in the form it would be
  // typed into the name, on the list it quits.
  std::this_thread::sleep_for(1s);
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);
}

// The credential manager works under Wine: a typed password is stored there without a master
// password, and the session runner then logs in with it without asking.
TEST_F(WineE2E, PasswordSavedInTheFormGoesToTheCredentialManager) {
  const auto server = PasswordServer();
  TrustHost(server->Port(), server->HostKey());
  Start({});
  OpenForm();
  tmux_->SendText("wine-srv");
  tmux_->SendKeys({"Tab"});
  tmux_->SendText("实验");
  tmux_->SendKeys({"Tab"});
  tmux_->SendText("127.0.0.1");
  tmux_->SendKeys({"Tab", "BSpace", "BSpace"});
  tmux_->SendText(std::to_string(server->Port()));
  tmux_->SendKeys({"Tab"});
  tmux_->SendText(sshd_->User());
  tmux_->SendKeys({"Tab", "Tab"});  // past the authentication row, "password" chosen
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"C-s"});
  // Read from the file: Wine draws the Chinese status line one cell a character, shifted.
  ASSERT_TRUE(tmux_->WaitUntil(
      [&](const std::string&) { return ConfigText().find("\"wine-srv\"") != std::string::npos; },
      "the connection saved in config.json", kWineTimeout));
  EXPECT_EQ(tmux_->Capture().find("主密码"), std::string::npos);
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);

  EXPECT_FALSE(std::filesystem::exists(SettingsDir() + "/secrets.enc"));
  const std::string json = ConfigText();
  EXPECT_EQ(json.find(kPassword), std::string::npos) << json;
  const auto cfg = store::New(ConfigPath()).Load();
  ASSERT_TRUE(cfg.has_value());
  ASSERT_EQ(cfg->Connections.size(), 1u);
  const std::string id = cfg->Connections[0].ID;
  EXPECT_EQ(cfg->Connections[0].Auth.PasswordRef, id);

  Start({"connect", id});
  ASSERT_TRUE(tmux_->WaitFor("wine-shell-ready", kWineTimeout));
  EXPECT_EQ(tmux_->Capture().find("的密码:"), std::string::npos);
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(server->Recording().passwords, std::vector<std::string>{kPassword});
}

// PuTTY's saved sessions, written into the prefix's registry with Wine's own reg command, and
// the user's ssh_config are offered on "i" and imported as connections; a second import adds
// nothing. Checked through config.json: Wine draws the Chinese rows one cell a character.
class WineImportE2E : public WineE2E {
 protected:
  void TearDown() override {
    Reg({"delete", "HKCU\\Software\\SimonTatham", "/f"});
    WineE2E::TearDown();
  }

  static int Reg(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv = {const_cast<char*>("wine"), const_cast<char*>("reg")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execvp("wine", argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void Value(const std::string& session, const std::string& name, const std::string& type,
                    const std::string& data) {
    const std::string key = "HKCU\\Software\\SimonTatham\\PuTTY\\Sessions\\" + session;
    ASSERT_EQ(Reg({"add", key, "/v", name, "/t", type, "/d", data, "/f"}), 0) << key << " " << name;
  }

  // Presses "i" until the import screen shows its checked rows (a key typed while Wine still
  // switches the console's modes can be lost).
  void OpenImport(const std::string& mark) const {
    ASSERT_TRUE(WaitForWineToReadKeys());
    ASSERT_TRUE(tmux_->WaitUntil(
        [&](const std::string& screen) {
          if (screen.find(mark) != std::string::npos) return true;
          tmux_->SendKeys({"i"});
          return tmux_->WaitFor(mark, 3s).operator bool();
        },
        "the import screen", kWineTimeout));
  }

  static const model::Connection* Named(const store::Config& cfg, const std::string& name) {
    for (const auto& c : cfg.Connections) {
      if (c.Name == name) return &c;
    }
    return nullptr;
  }
};

TEST_F(WineImportE2E, PuttySessionsAndSshConfigImportedOnce) {
  Value("my%20web", "HostName", "REG_SZ", "root@10.0.0.5");
  Value("my%20web", "PortNumber", "REG_DWORD", "2200");
  Value("my%20web", "PublicKeyFile", "REG_SZ", "C:\\keys\\web.ppk");
  Value("my%20web", "PortForwardings", "REG_SZ", "L8080=localhost:80,D1080");
  Value("my%20web", "AgentFwd", "REG_DWORD", "1");
  Value("inner", "HostName", "REG_SZ", "10.1.1.1");
  Value("inner", "UserName", "REG_SZ", "ops");
  Value("inner", "ProxyMethod", "REG_DWORD", "6");
  Value("inner", "ProxyHost", "REG_SZ", "my web");
  Value("Default%20Settings", "HostName", "REG_SZ", "not-a-session");
  std::filesystem::create_directories(home_ + "/.ssh");
  std::ofstream(home_ + "/.ssh/config") << "Host cfg-host\r\n  HostName 192.0.2.7\r\n  User me\r\n";

  Start({}, 120, 30);
  OpenImport("[x]");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitUntil(
      [&](const std::string&) { return ConfigText().find("\"PuTTY\"") != std::string::npos; },
      "the sessions saved in config.json", kWineTimeout));
  const auto cfg = store::New(ConfigPath()).Load();
  ASSERT_TRUE(cfg.has_value());
  ASSERT_EQ(cfg->Connections.size(), 3u) << ConfigText();
  const auto* cfg_host = Named(*cfg, "cfg-host");
  const auto* web = Named(*cfg, "my web");
  const auto* inner = Named(*cfg, "inner");
  ASSERT_TRUE(cfg_host != nullptr && web != nullptr && inner != nullptr) << ConfigText();
  EXPECT_EQ(cfg_host->Group, "ssh_config");
  EXPECT_EQ(cfg_host->Address(), "me@192.0.2.7:22");
  EXPECT_EQ(web->Group, "PuTTY");
  EXPECT_EQ(web->Address(), "root@10.0.0.5:2200");
  EXPECT_EQ(web->Auth.Type, "key");
  EXPECT_EQ(web->Auth.KeyPath, "C:\\keys\\web.ppk");
  EXPECT_EQ(web->forwards, (std::vector<std::string>{"L 8080:localhost:80", "D 1080"}));
  EXPECT_TRUE(web->agent_forward);
  EXPECT_EQ(inner->Address(), "ops@10.1.1.1:22");
  EXPECT_EQ(inner->jump, web->ID);
  EXPECT_EQ(ConfigText().find("not-a-session"), std::string::npos);

  // Everything is saved now: the rows are marked and nothing is checked.
  const std::string before = ConfigText();
  OpenImport("[-]");
  EXPECT_EQ(tmux_->Capture().find("[x]"), std::string::npos);
  tmux_->SendKeys({"Enter"});
  std::this_thread::sleep_for(1s);
  tmux_->SendKeys({"Escape"});
  std::this_thread::sleep_for(1s);
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ConfigText(), before);
}

// The agent on Windows: vesk.exe reaches it through a named pipe, here served by a Windows relay
// program that passes each request to OpenSSH's ssh-agent on the Linux side.
class WineAgentE2E : public WineE2E {
 protected:
  void SetUp() override {
    WineE2E::SetUp();
    if (IsSkipped()) return;
    const char* bin = std::getenv("VESK_WINDOWS_BIN");
    if (bin == nullptr) GTEST_SKIP() << "needs VESK_WINDOWS_BIN (run by windows/test.sh)";
    relay_exe_ = std::string(bin) + "/agent_pipe_relay.exe";
  }
  void TearDown() override {
    if (relay_ > 0) {
      kill(relay_, SIGKILL);
      waitpid(relay_, nullptr, 0);
    }
    WineE2E::TearDown();
  }

  // Serves `pipe` under Wine, relayed to `port` on 127.0.0.1, or silent for port 0.
  void StartRelay(const std::string& pipe, int port) {
    const std::string out = home_ + "/relay.out";
    std::filesystem::remove(out);
    const std::string target = port > 0 ? std::to_string(port) : "silent";
    relay_ = fork();
    if (relay_ == 0) {
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      execlp("wine", "wine", relay_exe_.c_str(), pipe.c_str(), target.c_str(), nullptr);
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kWineTimeout;
    while (!ReadFile(out).value_or("").starts_with("ready")) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pipe relay did not start";
      std::this_thread::sleep_for(50ms);
    }
  }

  void SaveAgentConnection(const std::string& id) {
    model::Connection conn;
    conn.ID = id;
    conn.Name = "agent-host";
    conn.Group = "实验";
    conn.Host = "127.0.0.1";
    conn.Port = sshd_->Port();
    conn.Username = sshd_->User();
    conn.Auth.Type = "agent";
    store::Config cfg;
    cfg.Connections.push_back(conn);
    ASSERT_TRUE(store::New(ConfigPath()).Save(cfg).has_value());
  }

  // Serves `pipe` with a key sshd accepts, SSH_AUTH_SOCK unset, and logs in with it.
  void LogInThroughPipe(const std::string& pipe) {
    SshAgent agent;
    const KeyFiles key = MakeKey(sshd_->Dir(), "agent_id", "ed25519");
    agent.Add(key.private_path);
    sshd_->Authorize(key.public_line);
    AgentTcpBridge bridge(agent.Socket());
    ScopedEnv no_socket("SSH_AUTH_SOCK", std::nullopt);
    StartRelay(pipe, bridge.Port());
    SaveAgentConnection("a9");
    TrustHost();
    Start({"connect", "a9"});
    ASSERT_TRUE(Remote("unset HISTFILE; echo agent-$((6*7))", "agent-42"));
    tmux_->SendText("exit");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(Count(ConfigText(), "\"lastConnectedAt\""), 1u);
  }

  std::string relay_exe_;
  pid_t relay_ = -1;
};

// Without SSH_AUTH_SOCK the Windows OpenSSH agent service's pipe is the first one tried.
TEST_F(WineAgentE2E, TheOpenSshAgentPipeLogsIn) {
  LogInThroughPipe("\\\\.\\pipe\\openssh-ssh-agent");
}

// Then Pageant's: its pipe is named for the user and a SHA-256 of "Pageant" encrypted with
// CryptProtectMemory, which Wine leaves as it is.
TEST_F(WineAgentE2E, PageantsPipeIsFoundByItsName) {
  FILE* hash = ::popen(
      "printf '\\000\\000\\000\\020Pageant\\000\\000\\000\\000\\000\\000\\000\\000\\000' | "
      "sha256sum",
      "r");
  char hex[65] = {};
  ASSERT_EQ(std::fread(hex, 1, 64, hash), 64u);
  ::pclose(hash);
  LogInThroughPipe("\\\\.\\pipe\\pageant." + sshd_->User() + "." + hex);
}

// A failed agent login ends the attempt with its reason; the reason is Chinese, which Wine's
// console draws one cell wide, so its ASCII part is what is looked for.
TEST_F(WineAgentE2E, AMissingOrSilentPipeEndsTheAttempt) {
  const std::string silent = "\\\\.\\pipe\\vesk-silent-agent";
  StartRelay(silent, 0);
  SaveAgentConnection("a8");
  TrustHost();
  for (const std::optional<std::string>& socket :
       {std::optional<std::string>(), std::optional(silent)}) {
    ScopedEnv auth_sock("SSH_AUTH_SOCK", socket);
    Start({"connect", "a8"});
    ASSERT_TRUE(tmux_->WaitFor("SSH agent", kWineTimeout)) << socket.value_or("no SSH_AUTH_SOCK");
    tmux_->SendText("n");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitCode(), 1);
  }
}

}  // namespace
}  // namespace vesk::test
