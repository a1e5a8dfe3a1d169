/*
 * Drives the quick-connect screen with key presses and compares the drawn text, the messages it
 * yields and the error it keeps. Expected screens are put together from the intro, the input line,
 * an optional error and the hints, and must match exactly, escape codes included. Each test builds
 * its own model; the fixture only fixes the colour profile, which has to be set before a view is
 * drawn.
 */
#include "ui/quick.hpp"

#include <gtest/gtest.h>

#include "screen_keys.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"
#include "ui/messages.hpp"

namespace vesk::ui {
namespace {

using namespace test;
using tui::Key;
using tui::KeyType;

// Ends with the blank that indents the input line, so cutting a view after this length lands on
// the "> " prompt.
const std::string kIntro = Styled(kTitle, " 快速连接") +
                           "\n\n 输入连接目标,省略 user 时使用当前系统用户,省略端口时用 22;"
                           "\n 快速连接不保存到配置,认证使用密码(交互输入)。\n\n ";
const std::string kHints = "\n\n" + Styled(kDim, " Enter 连接  Esc 取消");

class QuickTest : public ::testing::Test {
 protected:
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }
};

TEST_F(QuickTest, Screen) {
  quickModel q = newQuickModel();
  // With nothing typed the cursor sits on the first placeholder character, so "[" carries the
  // cursor style and the rest follows in the placeholder style.
  EXPECT_EQ(q.View(), kIntro + "> " + Styled(kCursor, "[") +
                          Styled(kPlaceholder, "user@]host[:port]  如 deploy@10.0.0.11:2222") +
                          kHints);
  Type(q, "root@h");
  EXPECT_EQ(q.View(), kIntro + "> root@h" + Styled(kCursor, " ") + kHints);
  q.SetErr("目标不能为空");
  EXPECT_EQ(q.View(), kIntro + "> root@h" + Styled(kCursor, " ") + "\n\n" +
                          Styled(kError, " 错误: 目标不能为空") + kHints);
}

TEST_F(QuickTest, EnterSendsTheTextAsTyped) {
  // Empty text and surrounding blanks must arrive unchanged: the screen neither trims nor checks
  // what it sends.
  for (const std::string text : {"", "  deploy@10.0.0.11:2222 ", "r"}) {
    for (const bool alt : {false, true}) {
      quickModel q = newQuickModel();
      Type(q, text);
      const auto sent = Yielded<quickConnectMsg>(q.Update(KeyPress(KeyType::kEnter, alt)));
      ASSERT_TRUE(sent) << text;
      EXPECT_EQ(sent->spec, text);
      EXPECT_EQ(q.input().Value(), text);
    }
  }
}

TEST_F(QuickTest, ErrorStaysUntilTyping) {
  quickModel q = newQuickModel();
  Type(q, "bad:");
  q.SetErr("端口无效");
  const std::string shown = q.View();
  const auto again = Yielded<quickConnectMsg>(q.Update(KeyPress(KeyType::kEnter)));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->spec, "bad:");
  // Sending the same text again does not clear the error.
  EXPECT_EQ(q.View(), shown);
  EXPECT_FALSE(q.Update(tui::Mouse{0, 0, tui::MouseAction::kMotion, tui::MouseButton::kNone}));
  EXPECT_FALSE(q.Update(tui::WindowSize{120, 30}));
  EXPECT_EQ(q.View(), shown);
  Type(q, "2");
  EXPECT_EQ(q.err(), "");
  EXPECT_EQ(q.input().Value(), "bad:2");
  q.SetErr("x");
  // A cursor key clears the error too, although the text stays the same.
  q.Update(KeyPress(KeyType::kLeft));
  EXPECT_EQ(q.err(), "");
}

TEST_F(QuickTest, EscCancelsWhateverWasTyped) {
  quickModel q = newQuickModel();
  Type(q, "host");
  q.SetErr("e");
  EXPECT_TRUE(Yielded<cancelQuickMsg>(q.Update(KeyPress(KeyType::kEsc))));
  EXPECT_EQ(q.err(), "e");
  EXPECT_TRUE(Yielded<cancelQuickMsg>(q.Update(KeyPress(KeyType::kEsc, true))));
}

TEST_F(QuickTest, LongTargetScrollsWithinFiftyCells) {
  quickModel q = newQuickModel();
  // 7 + 60 + 13 = 80 characters, more than the 50 cells of the field, so the start has to scroll
  // out of view.
  const std::string target = "deploy@" + std::string(60, 'a') + ".example:2222";
  Type(q, target);
  EXPECT_EQ(q.input().Value(), target);
  const std::string view = q.View();
  const std::string input_line =
      view.substr(kIntro.size(), view.size() - kIntro.size() - kHints.size());
  // Two cells of prompt plus the field, which includes the cursor cell after the text.
  EXPECT_EQ(tui::DisplayWidth(input_line), 2 + 50);
  EXPECT_TRUE(input_line.starts_with("> a")) << input_line;
  EXPECT_NE(input_line.find("example:2222"), std::string::npos) << input_line;
}

}  // namespace
}  // namespace vesk::ui
