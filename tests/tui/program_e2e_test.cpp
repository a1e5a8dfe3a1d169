#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "support/temp_home.hpp"
#include "support/tmux/tmux.hpp"

namespace vesk::tui {
namespace {

using test::Tmux;
using test::TmuxOptions;

// The demo runs under a shell that first waits for Enter, so that the terminal's mode can be
// read before the program changes it, and afterwards reports the exit status and waits again,
// so that the mode it left behind can be read.
class ProgramE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  // A fresh pane running the demo, and the pane's terminal mode before the demo changed it.
  void Start() {
    TmuxOptions o;
    o.command = {"/bin/sh", "-c", "read go; \"$0\"; echo \"demo exit $?\"; read done", TUI_DEMO};
    o.env = {{"HOME", home_.Path()}};
    tmux_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(tmux_->Ok()) << tmux_->Error();
    ASSERT_TRUE(tmux_->WaitUntil([&](const std::string&) { return !tmux_->TtyMode().empty(); },
                                 "the pane's terminal"));
    before_ = tmux_->TtyMode();
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("tui demo pid="));
  }

  // The terminal is as it was before the demo started.
  void ExpectTerminalGivenBack() const {
    EXPECT_EQ(tmux_->TtyMode(), before_);
    EXPECT_EQ(tmux_->Format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux_->Format("#{mouse_all_flag}#{mouse_sgr_flag}"), "00");
    EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "1");
  }

  int DemoPid() const {
    const std::string screen = tmux_->Capture();
    const size_t at = screen.find("pid=");
    return std::stoi(screen.substr(at + 4));
  }

  test::TempHome home_;
  std::unique_ptr<Tmux> tmux_;
  std::string before_;
};

TEST_F(ProgramE2eTest, TakesTheTerminalDeliversInputAndGivesItBack) {
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "1"));
  EXPECT_EQ(tmux_->Format("#{mouse_all_flag}#{mouse_sgr_flag}"), "11");
  EXPECT_EQ(tmux_->Format("#{cursor_flag}"), "0");
  EXPECT_NE(tmux_->TtyMode(), before_);
  EXPECT_TRUE(tmux_->WaitFor("size:80x24"));

  tmux_->SendText("a");
  EXPECT_TRUE(tmux_->WaitFor("key:a\n"));
  tmux_->SendBytes("\x1b[1;5A");
  EXPECT_TRUE(tmux_->WaitFor("key:ctrl+up"));
  tmux_->SendBytes("\x1b");
  EXPECT_TRUE(tmux_->WaitFor("key:esc"));
  tmux_->SendText("中");
  EXPECT_TRUE(tmux_->WaitFor("key:中"));
  tmux_->SendBytes("\x1b[<35;10;5M");
  EXPECT_TRUE(tmux_->WaitFor("mouse:motion none 9,4"));
  tmux_->SendBytes("\x1b[<0;3;7M");
  EXPECT_TRUE(tmux_->WaitFor("mouse:press left 2,6"));
  tmux_->Paste("hi q");
  EXPECT_TRUE(tmux_->WaitFor("paste:hi q"));
  tmux_->SendText("t");
  EXPECT_TRUE(tmux_->WaitFor("tick: done"));

  tmux_->Resize(100, 30);
  EXPECT_TRUE(tmux_->WaitFor("size:100x30"));
  // The line wider than the terminal is cut, not wrapped: the next line follows right after.
  const std::string screen = tmux_->Capture();
  EXPECT_NE(screen.find("wide: " + std::string(94, '=') + "\nend\n"), std::string::npos) << screen;

  tmux_->SendText("q");
  EXPECT_TRUE(tmux_->WaitFor("demo exit 0"));
  ExpectTerminalGivenBack();
}

TEST_F(ProgramE2eTest, ExecHandsTheTerminalToTheChildAndTakesItBack) {
  tmux_->SendText("w");
  EXPECT_TRUE(tmux_->WaitFor("child-waiting"));
  // While the child runs, the terminal is as the child found it at the start.
  ExpectTerminalGivenBack();
  tmux_->SendText("hello");
  tmux_->SendKeys({"Enter"});
  EXPECT_TRUE(tmux_->WaitFor("exec: ok"));
  EXPECT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "1"));
  EXPECT_EQ(tmux_->Format("#{mouse_all_flag}#{mouse_sgr_flag}"), "11");

  tmux_->SendText("x");
  EXPECT_TRUE(tmux_->WaitFor("exec: 退出码 3"));
  // Input still works after the child.
  tmux_->SendText("b");
  EXPECT_TRUE(tmux_->WaitFor("key:b\n"));
  tmux_->SendText("q");
  EXPECT_TRUE(tmux_->WaitFor("demo exit 0"));
  ExpectTerminalGivenBack();
}

TEST_F(ProgramE2eTest, AFatalSignalGivesTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    if (sig != SIGTERM) Start();
    ASSERT_TRUE(tmux_->WaitForFormat("#{alternate_on}", "1"));
    ASSERT_EQ(kill(DemoPid(), sig), 0);
    EXPECT_TRUE(tmux_->WaitFor("demo exit " + std::to_string(128 + sig)));
    ExpectTerminalGivenBack();
  }
}

TEST_F(ProgramE2eTest, AFailingModelEndsTheLoopWithAnError) {
  tmux_->SendText("!");
  EXPECT_TRUE(tmux_->WaitFor("demo exit 1"));
  EXPECT_TRUE(tmux_->WaitFor("运行失败: boom"));
  ExpectTerminalGivenBack();
}

TEST_F(ProgramE2eTest, ACrashGivesTheTerminalBack) {
  tmux_->SendText("@");
  EXPECT_TRUE(tmux_->WaitFor("demo exit " + std::to_string(128 + SIGABRT)));
  ExpectTerminalGivenBack();
}

}  // namespace
}  // namespace vesk::tui
