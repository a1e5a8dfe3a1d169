#include <gtest/gtest.h>

#include <string>

#include "manager_fixture.hpp"

namespace vesk::test {
namespace {

// Hostile or unlucky input on the manager's terminal: it keeps working and quits cleanly.
class ManagerInputE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    writeConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent")});
  }
};

// A long run of ESC bytes, as an unbracketed paste brings it, is a run of Esc keys.
TEST_F(ManagerInputE2E, LongRunOfEscapes) {
  start();
  // Pasted without brackets, as a terminal does for a program that did not ask for them.
  const std::string escapes = JoinPath(home.path(), "escapes");
  // The last ESC takes the "x" as alt+x, which the list ignores, so the "/" below stays "/".
  WriteText(escapes, std::string(500000, '\x1b') + "x");
  tmux->Run({"load-buffer", "-b", "escapes", escapes});
  tmux->Run({"paste-buffer", "-d", "-b", "escapes", "-t", "vesk"});
  tmux->SendKeys({"/"});
  tmux->SendText("web");
  EXPECT_TRUE(tmux->WaitFor(" 过滤: web▌"));
  tmux->SendKeys({"Enter"});
  quitRestoresTerminal();
}

// A paste whose end never comes is given up after a pause; the keys after it work again.
TEST_F(ManagerInputE2E, UnterminatedPaste) {
  start();
  tmux->SendKeys({"/"});
  ASSERT_TRUE(tmux->WaitFor(" 过滤: ▌"));
  tmux->SendBytes("\x1b[200~hello");
  EXPECT_TRUE(tmux->WaitFor(" 过滤: hello▌"));
  tmux->SendKeys({"Escape"});
  EXPECT_TRUE(waitGone(" 过滤: "));
  quitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
