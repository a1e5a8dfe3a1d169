// The session runner as a user meets it: `vesk connect` and `vesk quick` in a real terminal
// against OpenSSH's sshd.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>

#include "e2e/runner_fixture.hpp"
#include "secrets/file_backend.hpp"

namespace vesk::test {
namespace {


class SshdE2E : public RunnerE2E {
 protected:
  void SetUp() override {
    RunnerE2E::SetUp();
    key_ = MakeKey(home_.Path(), "id_ed25519", "ed25519");
    SaveFor(sshd_);
  }

  // Saves the key connection "c0ffee" to `server`, which lets the key in.
  void SaveFor(Sshd& server) {
    server.Authorize(key_.public_line);
    SaveKeyConnection(server, "c0ffee", "本机", "~/id_ed25519");
  }
  // Saves the only connection, `id`, to `server` with the key at `key_path`.
  void SaveKeyConnection(const Sshd& server, const std::string& id, const std::string& name,
                         const std::string& key_path) {
    model::Connection conn;
    conn.ID = id;
    conn.Name = name;
    conn.Host = "127.0.0.1";
    conn.Port = server.Port();
    conn.Username = server.User();
    conn.Auth.Type = "key";
    conn.Auth.KeyPath = key_path;
    SaveConnection(ConfigPath(), conn);
  }

  void AnswerHostQuestion() {
    ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
    tmux_->SendText("y");
    tmux_->SendKeys({"Enter"});
  }

  // Types into the remote shell and waits for what it answers.
  ::testing::AssertionResult Remote(const std::string& line, const std::string& answer) {
    tmux_->SendText(line);
    tmux_->SendKeys({"Enter"});
    return tmux_->WaitFor(answer);
  }

  KeyFiles key_;
  Sshd sshd_;
};

TEST_F(SshdE2E, SessionThroughOpenSshFromTrustToExit) {
  StartVesk("connect c0ffee", "first");
  ASSERT_TRUE(tmux_->WaitFor("正在连接 本机 (" + sshd_.User() + "@127.0.0.1:"));
  ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
  tmux_->SendText("y");
  tmux_->SendKeys({"Enter"});
  // The remote shell must not write the real account's history.
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo remote-$((6*7))", "remote-42"));

  // The remote terminal has the pane's size and follows a resize.
  ASSERT_TRUE(Remote("clear; stty size", "24 80"));
  tmux_->Resize(100, 30);
  EXPECT_TRUE(tmux_->WaitUntil(
      [&](const std::string&) {
        tmux_->SendText("clear; stty size");
        tmux_->SendKeys({"Enter"});
        return tmux_->WaitFor("30 100", 700ms);
      },
      "the remote size to follow the pane"));

  // Ctrl+C reaches the remote command instead of ending vesk.
  ASSERT_TRUE(Remote("clear; echo started-$((3*3)); sleep 60; echo not-interrupted", "started-9"));
  tmux_->SendKeys({"C-c"});
  ASSERT_TRUE(Remote("echo interrupted-$((1+1))", "interrupted-2"));
  EXPECT_EQ(tmux_->Capture().find("not-interrupted"), std::string::npos);

  tmux_->SendText("exit 3");
  tmux_->SendKeys({"Enter"});
  ASSERT_EQ(ExitStatus("first"), 0);
  EXPECT_TRUE(tmux_->WaitFor("会话已结束"));
  EXPECT_EQ(tmux_->Capture().find("是否重新连接"), std::string::npos);
  EXPECT_EQ(ReadText(File("first.before")), ReadText(File("first.after")));
  EXPECT_EQ(Count(ReadText(ConfigPath()), "\"lastConnectedAt\""), 1u);
  EXPECT_EQ(Count(ReadText(home_.Path() + "/.vesk/known_hosts"), "127.0.0.1"), 1u);

  // Second run: the host is known now, so no question.
  StartVesk("connect c0ffee", "second");
  ASSERT_TRUE(Remote("unset HISTFILE; clear; echo second-$((2+3))", "second-5"));
  EXPECT_EQ(tmux_->Capture().find("未知主机"), std::string::npos);
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("second"), 0);
  EXPECT_EQ(ReadText(File("second.before")), ReadText(File("second.after")));
}

// What tmux knows of the modes a full-screen program switches on.
constexpr const char* kModes =
    "#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{keypad_cursor_flag} "
    "#{keypad_flag}";
constexpr const char* kModesOn = "1 0 1 1 1 1";
constexpr const char* kModesOff = "0 1 0 0 0 0";
// A remote program that switches them all on: alternate screen, hidden cursor, any-event mouse
// with SGR reports, bracketed paste, application cursor keys and keypad.
constexpr const char* kFullScreenProgram =
    R"(printf '\033[?1049h\033[?25l\033[?1003h\033[?1006h\033[?2004h\033[?1h\033='; )"
    "echo full-$((5*5))";

// The server's session processes stop (as behind a dead VPN: the TCP connection stays up), or
// die; either way the session ends, and the terminal is left as it was before the session.
TEST_F(SshdE2E, LostServerEndsTheSessionAndTheTerminalIsLeftClean) {
  struct Case {
    const char* tag;
    int signal;
    bool silent;  // the connection stays up, so only the keepalive can notice
  };
  const Case cases[] = {{"stopped", SIGSTOP, true}, {"killed", SIGKILL, false}};
  constexpr auto kInterval = 1000ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::filesystem::remove(home_.Path() + "/.vesk/known_hosts");
    StartShortKeepalive(kInterval, "connect c0ffee", c.tag);
    AnswerHostQuestion();
    ASSERT_TRUE(Remote("unset HISTFILE; clear; echo up-$((6*7))", "up-42"));
    ASSERT_TRUE(Remote(kFullScreenProgram, "full-25"));
    ASSERT_TRUE(tmux_->WaitForFormat(kModes, kModesOn));

    const std::vector<pid_t> session = sshd_.SessionProcesses();
    ASSERT_FALSE(session.empty());
    const auto lost = std::chrono::steady_clock::now();
    for (const pid_t pid : session) kill(pid, c.signal);
    const std::optional<int> status = ExitStatus(c.tag);
    const auto took = std::chrono::steady_clock::now() - lost;
    for (const pid_t pid : session) kill(pid, SIGKILL);
    ASSERT_EQ(status, 0);  // a session that ran and lost its connection ends normally
    std::cout << c.tag << ": the session ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the server was lost\n";
    if (c.silent) {
      // Three silent intervals at least, and the tick that notices comes within one more.
      EXPECT_LT(took, 4 * kInterval + 3s);
      ASSERT_TRUE(tmux_->WaitFor("秒没有回应,连接已断开"));
      // The line tells the silence as it was: no shorter than the limit, no longer than the
      // session took to end.
      std::smatch said;
      const std::string screen = tmux_->Capture();
      ASSERT_TRUE(std::regex_search(screen, said, std::regex("服务器已 ([0-9]+) 秒没有回应")));
      const int seconds = std::stoi(said[1]);
      EXPECT_GE(seconds, 3);
      EXPECT_LE(seconds, std::chrono::ceil<std::chrono::seconds>(took).count());
    } else {
      EXPECT_TRUE(tmux_->WaitFor("连接已断开: 服务器关闭了连接"));
      EXPECT_EQ(tmux_->Capture().find("没有回应"), std::string::npos);
    }
    EXPECT_TRUE(tmux_->WaitFor("会话已结束"));
    EXPECT_EQ(tmux_->Format(kModes), kModesOff);
    EXPECT_EQ(ReadText(File(std::string(c.tag) + ".before")),
              ReadText(File(std::string(c.tag) + ".after")));
  }
}

// Every byte of a bulk output in order, into a file, a pipe and a pipe read slowly: the console
// output is written in few large pieces, held back while the reader is behind, never dropped.
TEST_F(SshdE2E, BulkOutputArrivesByteForByte) {
  struct Case {
    const char* tag;
    size_t size;
    std::string to;  // where vesk's output goes, as the shell writes it
  };
  const std::string shown = File("shown.bin");
  // Reads in small pieces with a pause after each: a console that keeps falling behind.
  std::ofstream(File("slow.py"))
      << "import os, sys, time\n"
         "out = open(sys.argv[1], 'wb')\n"
         "while True:\n"
         "    piece = os.read(0, 16384)\n"
         "    if not piece: break\n"
         "    out.write(piece)\n"
         "    time.sleep(0.001)\n";
  const Case cases[] = {
      {"file", 32 << 20, ">" + shown},
      {"pipe", 32 << 20, "| cat >" + shown},
      {"slow", 8 << 20, "| python3 " + File("slow.py") + " " + shown},
  };
  const KeyFiles bulk = MakeKey(home_.Path(), "bulk_key", "ed25519");
  const std::string payload_path = File("payload.bin");
  // A raw remote terminal passes every byte value unchanged.
  sshd_.Authorize("command=\"stty raw -echo; cat " + payload_path + "\" " + bulk.public_line);
  SaveKeyConnection(sshd_, "b0b", "bulk", "~/bulk_key");
  std::filesystem::create_directories(home_.Path() + "/.vesk");
  std::ofstream(home_.Path() + "/.vesk/known_hosts")
      << "[127.0.0.1]:" << sshd_.Port() << " " << sshd_.HostKey() << "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Every byte value, in runs that shift every 64 KiB: a lost, doubled or moved piece shows.
    std::string payload(c.size, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
      payload[i] = static_cast<char>((i * 7 + i / 65536) % 256);
    }
    std::ofstream(payload_path, std::ios::binary) << payload;
    StartVesk("connect b0b " + c.to, c.tag);
    ASSERT_EQ(ExitStatus(c.tag), 0) << tmux_->Capture();
    const std::string got = ReadText(shown);
    const size_t at = got.find(payload);
    EXPECT_NE(at, std::string::npos) << got.size() << " bytes shown for " << payload.size();
    if (at != std::string::npos) {
      EXPECT_EQ(got.find("会话已结束", at + payload.size()), got.size() - std::strlen("会话已结束\n"));
    }
    EXPECT_EQ(ReadText(File(std::string(c.tag) + ".before")),
              ReadText(File(std::string(c.tag) + ".after")));
  }
}

// The local LANG and LC_* reach a server that accepts them ("AcceptEnv LANG LC_*", as Debian's
// sshd has it); a server that refuses them still gives a shell.
TEST_F(SshdE2E, LocaleGoesToAServerThatAcceptsIt) {
  struct Case {
    const char* tag;
    const char* config;
    const char* shown;
  };
  const Case cases[] = {
      {"accepted", "AcceptEnv LANG LC_*\n", "locale=[zh_CN.UTF-8][en_GB.UTF-8]"},
      {"refused", "", "locale=[][]"},
  };
  Local("export LANG=zh_CN.UTF-8 LC_TIME=en_GB.UTF-8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    Sshd server("ed25519", "", c.config);
    SaveFor(server);
    std::filesystem::remove(home_.Path() + "/.vesk/known_hosts");
    StartVesk("connect c0ffee", c.tag);
    AnswerHostQuestion();
    ASSERT_TRUE(Remote("unset HISTFILE; clear; echo \"locale=[$LANG][$LC_TIME]\"", c.shown));
    tmux_->SendText("exit");
    tmux_->SendKeys({"Enter"});
    EXPECT_EQ(ExitStatus(c.tag), 0);
  }
}


TEST_F(TestServerE2E, RefusedPtyIsReportedAndTheTimeIsWrittenOnlyOnce) {
  ServerScript script;
  script.pty = Reply::kRefuse;
  Serve(script);
  StartVesk("connect 7e57", "pty");
  LogIn(1);
  ASSERT_TRUE(tmux_->WaitFor("连接中断: 请求 PTY 失败: "));
  ASSERT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
  const std::string first = LastConnectedAt();
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(server_->Recording().shell_started);

  tmux_->SendText("y");
  tmux_->SendKeys({"Enter"});
  LogIn(2);
  ASSERT_TRUE(
      tmux_->WaitUntil([](const std::string& s) { return Count(s, "是否重新连接? [y/N]:") == 2; },
                       "the second failure"));
  EXPECT_EQ(LastConnectedAt(), first);  // the second authenticated attempt writes nothing
  tmux_->SendText("n");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("pty"), 1);
  EXPECT_EQ(ReadText(File("pty.before")), ReadText(File("pty.after")));
}

TEST_F(TestServerE2E, UnwritableSettingsDoNotStopTheSession) {
  ServerScript script;
  script.shell = {ShellStep::Signal("KILL")};
  Serve(script);
  // The settings file is replaced through CONFIG.tmp; a directory there makes the write fail.
  std::filesystem::create_directory(ConfigPath() + ".tmp");
  StartVesk("connect 7e57", "unwritable");
  LogIn(1);
  EXPECT_TRUE(tmux_->WaitFor("更新最近连接时间失败: "));
  EXPECT_EQ(ExitStatus("unwritable"), 0);  // ended by a signal: still a normal end
  EXPECT_TRUE(tmux_->WaitFor("会话已结束"));
  EXPECT_EQ(LastConnectedAt(), "");
}

TEST_F(TestServerE2E, TerminationSignalsGiveTheTerminalBack) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ServerScript script;
    script.shell = {ShellStep::Send("shell-ready"), ShellStep::Hang()};
    Serve(script);
    const std::string tag = "signal" + std::to_string(sig);
    std::filesystem::remove(home_.Path() + "/.vesk/known_hosts");
    StartVesk("connect 7e57", tag);
    LogIn(1);
    ASSERT_TRUE(tmux_->WaitFor("shell-ready"));
    kill(std::stoi(ReadText(File(tag + ".pid"))), sig);
    EXPECT_EQ(ExitStatus(tag), 128 + sig);
    EXPECT_EQ(ReadText(File(tag + ".before")), ReadText(File(tag + ".after")));
  }
}

TEST_F(TestServerE2E, MasterPasswordIsAskedFirstAndAWrongOneFallsBackToTheQuestion) {
  struct Case {
    std::string tag;
    std::string master;
    bool unlocks;
  };
  const Case cases[] = {{"right", "master-pw", true}, {"wrong", "not-it", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    std::filesystem::remove_all(home_.Path() + "/.vesk");
    {
      auto store = secrets::newFileBackend(home_.Path() + "/.vesk/secrets.enc");
      ASSERT_TRUE(store->Unlock("master-pw").has_value());
      ASSERT_TRUE(store->Put("7e57", "secret").has_value());
    }
    ServerScript script;
    script.shell = {ShellStep::Exit(0)};
    Serve(script, "7e57");
    // No credential manager: the encrypted file is the store, and it starts locked.
    Local("export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
    StartVesk("connect 7e57", c.tag);
    ASSERT_TRUE(tmux_->WaitFor("主密码(用于取出已保存的密码,留空则改为手动输入):"));
    EXPECT_EQ(tmux_->Capture().find("正在连接"), std::string::npos);  // asked before connecting
    tmux_->SendText(c.master);
    tmux_->SendKeys({"Enter"});
    if (c.unlocks) {
      ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
      tmux_->SendText("y");
      tmux_->SendKeys({"Enter"});
    } else {
      ASSERT_TRUE(tmux_->WaitFor("主密码不正确"));
      EXPECT_EQ(tmux_->Capture().find("主密码不正确: "), std::string::npos);
      LogIn(1);
    }
    EXPECT_EQ(ExitStatus(c.tag), 0);
    EXPECT_EQ(server_->Recording().passwords, std::vector<std::string>{"secret"});
    EXPECT_EQ(tmux_->Capture().find("的密码:") == std::string::npos, c.unlocks);
  }
}

TEST_F(TestServerE2E, ControlCharactersFromServerOrSettingsNeverReachTheTerminal) {
  // A name and a question that would clear the screen and turn the text red, the question
  // dressed up as vesk's own master-password prompt.
  ServerScript script;
  script.methods = {"keyboard-interactive"};
  script.questions = {{"\x1b[2J\x1b[H\x1b[31m主密码: ", true, "x"}};
  script.shell = {ShellStep::Exit(0)};
  Serve(script, "", "\x1b[2J伪装\r");
  StartVesk("connect 7e57", "escapes");
  ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
  tmux_->SendText("y");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("\\x1b[2J\\x1b[H\\x1b[31m主密码:"));
  // Nothing was cleared: the progress line is still there, its name escaped too.
  EXPECT_NE(tmux_->Capture().find("正在连接 \\x1b[2J伪装\\r (tester@127.0.0.1:"), std::string::npos)
      << tmux_->Capture();
  tmux_->SendText("x");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("escapes"), 0);
}

// End of input at a question before any session ran is a failed attempt, never a normal end.
TEST_F(TestServerE2E, EndOfInputAtThePasswordQuestionIsAFailedAttempt) {
  Serve(ServerScript{});
  StartVesk("connect 7e57", "ctrl-d");
  ASSERT_TRUE(tmux_->WaitFor("是否信任并保存该主机密钥? [y/N]:"));
  tmux_->SendText("y");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("tester@127.0.0.1 的密码:"));
  tmux_->SendKeys({"C-d"});
  ASSERT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
  EXPECT_NE(tmux_->Capture().find("连接中断: "), std::string::npos);
  tmux_->SendKeys({"C-d"});
  EXPECT_EQ(ExitStatus("ctrl-d"), 1);
  EXPECT_EQ(tmux_->Capture().find("会话已结束"), std::string::npos);
  EXPECT_FALSE(server_->Recording().shell_started);

  // Nothing can be answered at all: the host is known now, and the password cannot be asked.
  StartVesk("connect 7e57 </dev/null", "closed");
  EXPECT_EQ(ExitStatus("closed"), 1);
  EXPECT_EQ(tmux_->Capture().find("会话已结束"), std::string::npos);
}

bool HasLatinLetters(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The causes users meet most are told in Chinese, not in the system's or a library's English.
TEST_F(RunnerE2E, CommonCausesAreToldInChinese) {
  const std::string port = std::to_string(FreePort());
  std::filesystem::create_directories(home_.Path() + "/.vesk");
  // A connection object with a comma too many, as a hand edit leaves it.
  std::ofstream(ConfigPath()) << "{\n  \"version\": 1,\n  \"connections\": [\n    {\"id\": \"x\",, }\n"
                                 "  ]\n}";
  struct Case {
    const char* tag;
    std::string args;
    std::string before_cause;  // what precedes the cause on its line
  };
  const Case cases[] = {
      {"refused", "quick nobody@127.0.0.1:" + port, "连接中断: 连接 127.0.0.1:" + port + " 失败: "},
      {"unresolved", "quick nobody@no-such-host.invalid",
       "连接中断: 连接 no-such-host.invalid:22 失败: "},
      {"config", "connect x", "解析配置失败(" + ConfigPath() + "): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    StartVesk(c.args + " </dev/null 2>" + File(std::string(c.tag) + ".err"), c.tag);
    EXPECT_EQ(ExitStatus(c.tag), 1);
    const std::string err = ReadText(File(std::string(c.tag) + ".err"));
    const size_t at = err.find(c.before_cause);
    ASSERT_NE(at, std::string::npos) << err;
    const size_t from = at + c.before_cause.size();
    const std::string cause = err.substr(from, err.find('\n', from) - from);
    EXPECT_FALSE(cause.empty());
    EXPECT_FALSE(HasLatinLetters(cause)) << cause;
  }
  EXPECT_NE(ReadText(File("config.err")).find("): 第 4 行第 16 列: "), std::string::npos)
      << ReadText(File("config.err"));
}

TEST_F(RunnerE2E, RefusedConnectionOffersToReconnect) {
  const int port = FreePort();
  const std::string target = "nobody@127.0.0.1:" + std::to_string(port);
  Local("unset DBUS_SESSION_BUS_ADDRESS");
  StartVesk("quick " + target, "refused");
  ASSERT_TRUE(tmux_->WaitFor("连接中断: 连接 127.0.0.1:" + std::to_string(port) + " 失败: "));
  ASSERT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
  // Without a session bus there is no credential store, and libsecret with its GLib is never
  // loaded.
  const std::string maps =
      ReadText("/proc/" + std::to_string(std::stoi(ReadText(File("refused.pid")))) + "/maps");
  EXPECT_NE(maps.find("vesk"), std::string::npos);
  EXPECT_EQ(maps.find("libsecret"), std::string::npos);
  EXPECT_EQ(maps.find("libglib"), std::string::npos);
  tmux_->SendText("y");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("正在重新连接 " + target + " ..."));
  ASSERT_TRUE(tmux_->WaitUntil(
      [](const std::string& screen) { return Count(screen, "是否重新连接? [y/N]:") == 2; },
      "the question a second time"));
  tmux_->SendText("n");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus("refused"), 1);
  EXPECT_EQ(ReadText(File("refused.before")), ReadText(File("refused.after")));
}

TEST_F(RunnerE2E, RefusedConnectionAtEndOfInputExits) {
  const int port = FreePort();
  StartVesk("quick 127.0.0.1:" + std::to_string(port) + " </dev/null", "eof");
  EXPECT_EQ(ExitStatus("eof"), 1);
  EXPECT_TRUE(tmux_->WaitFor("是否重新连接? [y/N]:"));
  EXPECT_EQ(tmux_->Capture().find("正在重新连接"), std::string::npos);
}

}  // namespace
}  // namespace vesk::test
