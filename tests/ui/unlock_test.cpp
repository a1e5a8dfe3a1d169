/*
 * Drives the master password screen through key presses and compares its whole text, styles
 * included. Typed characters go into the input and clear a shown error; Enter and Esc return
 * commands whose messages are then inspected, and leave the input as it was. Both forms of the
 * screen are covered, set-up and unlock, along with masking, scrolling and wiping.
 */
#include "ui/unlock.hpp"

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

// The leading newline makes the blank line above the hints, since the line before them already
// ends in one.
const std::string kHints = "\n" + Styled(kDim, " Enter 确认  Esc 取消");

class UnlockTest : public ::testing::Test {
 protected:
  // View takes no profile, so the global one is set before each test to match the 256-colour
  // sequences expected here.
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }

  // The line of the input, between the instructions and the rest of the screen.
  static std::string InputLine(const unlockModel& u) {
    const std::string view = u.View();
    // Skips the newline and the margin space, so the result starts at the prompt's ">".
    const size_t start = view.find("\n > ") + 2;
    return view.substr(start, view.find('\n', start) - start);
  }
};

TEST_F(UnlockTest, SetUpScreen) {
  const unlockModel u = newUnlockModel(true);
  EXPECT_TRUE(u.setup());
  EXPECT_EQ(u.View(), Styled(kTitle, " 设置主密码") +
                          "\n\n 当前环境没有可用的系统凭据管理器,密码将用主密码加密后保存。"
                          "\n 请设置一个主密码(以后每次使用已存密码前都需要输入):"
                          "\n\n > " +
                          Styled(kCursor, " ") + "\n" + kHints);
}

TEST_F(UnlockTest, UnlockScreenWithError) {
  unlockModel u = newUnlockModel(false);
  EXPECT_FALSE(u.setup());
  Type(u, "ab");
  u.SetErr("主密码不正确");
  EXPECT_EQ(u.View(), Styled(kTitle, " 输入主密码") + "\n\n 输入主密码以解锁已保存的密码:" +
                          "\n\n > ••" + Styled(kCursor, " ") + "\n" + "\n" +
                          Styled(kError, " 主密码不正确") + "\n" + kHints);
  // One more character removes the error line and keeps the dots.
  Type(u, "c");
  EXPECT_EQ(u.err(), "");
  EXPECT_EQ(u.View(), Styled(kTitle, " 输入主密码") + "\n\n 输入主密码以解锁已保存的密码:" +
                          "\n\n > •••" + Styled(kCursor, " ") + "\n" + kHints);
}

TEST_F(UnlockTest, EnterSubmitsExactlyWhatWasTyped) {
  for (const std::string text : {"", "  pass word ", "密码"}) {
    unlockModel u = newUnlockModel(false);
    Type(u, text);
    // Set after typing, because a typed character would clear it. The view comparison below then
    // also shows that Enter keeps the error.
    u.SetErr("主密码不能为空");
    const std::string before = u.View();
    const auto sent = Yielded<unlockSubmitMsg>(u.Update(KeyPress(KeyType::kEnter)));
    ASSERT_TRUE(sent) << text;
    EXPECT_EQ(sent->password, text);
    EXPECT_EQ(u.View(), before);
    EXPECT_EQ(u.input().Value(), text);
  }
}

TEST_F(UnlockTest, EscCancelsWhateverWasTyped) {
  for (const bool alt : {false, true}) {
    unlockModel u = newUnlockModel(true);
    Type(u, "secret");
    EXPECT_TRUE(Yielded<unlockCancelMsg>(u.Update(KeyPress(KeyType::kEsc, alt))));
    EXPECT_EQ(u.input().Value(), "secret");
  }
}

// The middle character is 2 cells wide, so three characters give 1 + 2 + 1 = 4 bullets.
TEST_F(UnlockTest, EchoIsOneBulletPerCell) {
  unlockModel u = newUnlockModel(false);
  Type(u, "a密b");
  EXPECT_EQ(InputLine(u), "> ••••" + Styled(kCursor, " "));
  EXPECT_EQ(u.input().Value(), "a密b");
}

TEST_F(UnlockTest, LongPasswordStaysOnFortyCells) {
  unlockModel u = newUnlockModel(false);
  Type(u, std::string(45, 'x'));
  std::string dots;
  // The cursor takes one of the 40 cells, which leaves 39 for dots; 6 of the 45 are out of view,
  // though the value keeps them all.
  for (int i = 0; i < 39; ++i) dots += "•";
  // 39 dots and the cursor: the start scrolled out of the 40 cells.
  EXPECT_EQ(InputLine(u), "> " + dots + Styled(kCursor, " "));
  EXPECT_EQ(u.input().Value(), std::string(45, 'x'));
}

TEST_F(UnlockTest, OtherMessagesAreIgnored) {
  unlockModel u = newUnlockModel(false);
  Type(u, "pw");
  // With an error on screen, the comparison also catches a message that wrongly clears it.
  u.SetErr("主密码不正确");
  const std::string before = u.View();
  EXPECT_FALSE(u.Update(tui::Mouse{2, 2, tui::MouseAction::kPress, tui::MouseButton::kLeft}));
  EXPECT_FALSE(u.Update(tui::WindowSize{80, 24}));
  EXPECT_EQ(u.View(), before);
}

TEST_F(UnlockTest, WipeEmptiesTheInput) {
  unlockModel u = newUnlockModel(false);
  Type(u, "master");
  u.Wipe();
  EXPECT_EQ(u.input().Value(), "");
  // Enter still submits after a wipe, now with an empty password.
  EXPECT_EQ(Yielded<unlockSubmitMsg>(u.Update(KeyPress(KeyType::kEnter)))->password, "");
}

}  // namespace
}  // namespace vesk::ui
