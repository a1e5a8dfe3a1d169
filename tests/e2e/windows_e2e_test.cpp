// The Windows program as a Windows user meets it: vesk.exe under Wine in a tmux console,
// against OpenSSH's sshd on 127.0.0.1. windows/test.sh runs these with VESK_WINDOWS_EXE (the
// executable) and WINEPREFIX (a prepared Wine prefix) set; without them they skip.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"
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
    sshd_ = std::make_unique<Sshd>("ed25519", kPassword);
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
  void StartExe(const std::string& exe, const std::vector<std::string>& args, int width = 80,
                int height = 24) {
    // The exit code goes to a file: tmux at times leaves an ended pane unreaped, its status
    // unknown.
    std::filesystem::remove(ExitFile());
    TmuxOptions o;
    o.command = {"/bin/sh", "-c", "\"$@\"; echo $? > '" + ExitFile() + "'", "sh", "wine", exe};
    o.command.insert(o.command.end(), args.begin(), args.end());
    o.env = {{"WINEDEBUG", "-all"}};
    o.width = width;
    o.height = height;
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->ok()) << tmux_->Error();
  }

  // A key connection saved in the settings file, its key authorized by sshd; with `command`,
  // the key runs that command instead of a shell.
  void SaveKeyConnection(const std::string& id, const std::string& name,
                         const std::string& command = "") {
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
    store::Config cfg;
    cfg.Connections.push_back(conn);
    ASSERT_TRUE(store::New(ConfigPath()).Save(cfg).has_value());
  }

  void TrustHost() {
    std::filesystem::create_directories(SettingsDir());
    std::ofstream(SettingsDir() + "/known_hosts", std::ios::app)
        << "[127.0.0.1]:" << sshd_->Port() << " " << sshd_->HostKey() << "\n";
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
  const std::string target = sshd_->User() + "@127.0.0.1:" + std::to_string(sshd_->Port());
  Start({"quick", target});
  ASSERT_TRUE(tmux_->WaitFor("正在连接 " + target, kWineTimeout));
  AnswerHostQuestion();
  ASSERT_TRUE(tmux_->WaitFor(sshd_->User() + "@127.0.0.1 的密码:", kWineTimeout));
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"Enter"});
  // The remote shell must not write the real account's history.
  ASSERT_TRUE(Remote("unset HISTFILE; echo wine-$((6*7))", "wine-42"));
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor("会话已结束", kWineTimeout));
  EXPECT_EQ(ExitCode(), 0);
  const std::string known = ReadFile(SettingsDir() + "/known_hosts").value_or("");
  EXPECT_EQ(Count(known, "[127.0.0.1]:" + std::to_string(sshd_->Port()) + " "), 1u) << known;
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
  EXPECT_EQ(tmux_->Format("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}"),
            "0 1 0 0");
}

// The session's remote side ends by itself: under Wine, keys typed into a session that the
// manager started do not reach the remote side (see the issue note), so none are needed here.
TEST_F(WineE2E, ManagerStartsTheSessionAsAChildAndTakesTheScreenBack) {
  SaveKeyConnection("c0ffee", "本机", "echo child-$((7*6)); sleep 1");
  TrustHost();
  Start({});
  ASSERT_TRUE(tmux_->WaitFor("本机", kWineTimeout));
  tmux_->SendKeys({"Down", "Enter"});  // from the group's row to the connection's
  ASSERT_TRUE(tmux_->WaitFor("child-42", kWineTimeout));
  ASSERT_TRUE(tmux_->WaitFor("与 本机 的会话已结束", kWineTimeout));
  EXPECT_EQ(Count(ConfigText(), "\"lastConnectedAt\""), 1u);
  tmux_->SendKeys({"q"});
  EXPECT_EQ(ExitCode(), 0);
}

// The credential manager works under Wine: a typed password is stored there without a master
// password, and the session runner then logs in with it without asking.
TEST_F(WineE2E, PasswordSavedInTheFormGoesToTheCredentialManager) {
  TrustHost();
  Start({});
  ASSERT_TRUE(tmux_->WaitFor("按 a 新增", kWineTimeout));
  // A key typed while Wine is still switching the console's modes can be lost: press again
  // until the form is there.
  ASSERT_TRUE(tmux_->WaitUntil(
      [&](const std::string& screen) {
        if (screen.find("新增连接") != std::string::npos) return true;
        tmux_->SendKeys({"a"});
        return tmux_->WaitFor("新增连接", 2s).operator bool();
      },
      "the form", kWineTimeout));
  tmux_->SendText("wine-srv");
  tmux_->SendKeys({"Tab"});
  tmux_->SendText("实验");
  tmux_->SendKeys({"Tab"});
  tmux_->SendText("127.0.0.1");
  tmux_->SendKeys({"Tab", "BSpace", "BSpace"});
  tmux_->SendText(std::to_string(sshd_->Port()));
  tmux_->SendKeys({"Tab"});
  tmux_->SendText(sshd_->User());
  tmux_->SendKeys({"Tab", "Tab"});  // past the authentication row, "password" chosen
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"C-s"});
  ASSERT_TRUE(tmux_->WaitFor("已保存 wine-srv", kWineTimeout));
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
  ASSERT_TRUE(Remote("unset HISTFILE; echo stored-$((5*5))", "stored-25"));
  EXPECT_EQ(tmux_->Capture().find("的密码:"), std::string::npos);
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
}  // namespace vesk::test
