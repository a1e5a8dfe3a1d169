#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "manager_fixture.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"

namespace vesk::test {
namespace {

// Hostile or unlucky input on the manager's terminal: it keeps working and quits cleanly.
class ManagerInputE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    WriteConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent")});
  }
};

// A long run of ESC bytes, as an unbracketed paste brings it, is a run of Esc keys.
TEST_F(ManagerInputE2E, LongRunOfEscapes) {
  Start();
  // Pasted without brackets, as a terminal does for a program that did not ask for them.
  const std::string escapes = JoinPath(home_.Path(), "escapes");
  // The last ESC takes the "x" as alt+x, which the list ignores, so the "/" below stays "/".
  WriteText(escapes, std::string(500000, '\x1b') + "x");
  tmux_->Run({"load-buffer", "-b", "escapes", escapes});
  tmux_->Run({"paste-buffer", "-d", "-b", "escapes", "-t", "vesk"});
  tmux_->SendKeys({"/"});
  tmux_->SendText("web");
  // Keys are taken one at a time, so that none after a session's Enter is lost: half a million
  // of them take a while on a loaded machine (the time is measured in bench/, not here).
  EXPECT_TRUE(tmux_->WaitFor(" 过滤: web▌", std::chrono::seconds(60)));
  tmux_->SendKeys({"Enter"});
  QuitRestoresTerminal();
}

// A paste whose end never comes is given up after a pause; the keys after it work again.
TEST_F(ManagerInputE2E, UnterminatedPaste) {
  Start();
  tmux_->SendKeys({"/"});
  ASSERT_TRUE(tmux_->WaitFor(" 过滤: ▌"));
  tmux_->SendBytes("\x1b[200~hello");
  EXPECT_TRUE(tmux_->WaitFor(" 过滤: hello▌"));
  tmux_->SendKeys({"Escape"});
  EXPECT_TRUE(WaitGone(" 过滤: "));
  QuitRestoresTerminal();
}

// Keys typed in the same burst as the Enter that starts a session are the session's: the manager
// reads no further than that Enter. Enter pressed twice still opens one session; the second
// reaches the remote shell as an empty command line.
TEST_F(ManagerE2E, KeysTypedAfterTheStartingEnterReachTheSession) {
  Sshd sshd;
  const KeyFiles key = MakeKey(sshd.Dir(), "id", "ed25519");
  sshd.Authorize(key.public_line);
  auto local = MakeConnection("s1", "本机", "本地", "127.0.0.1", sshd.Port(), sshd.User(), "key");
  local.Auth.KeyPath = key.private_path;
  WriteConfig({local});
  TrustHost(sshd.Port(), sshd.HostKey());
  Start();
  tmux_->SendKeys({"j"});
  ASSERT_TRUE(WaitSelected("本机"));

  tmux_->SendBytes("\r\runset HISTFILE; echo typed-ahead-$((6*7))\r");
  ASSERT_TRUE(tmux_->WaitFor("typed-ahead-42")) << sshd.Log();
  tmux_->SendText("exit");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor("与 本机 的会话已结束"));
  QuitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
