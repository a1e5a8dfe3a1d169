/*
 * Checks the delete confirmation: the text it shows for a connection and the answer it gives to a
 * key. A confirmModel is built on a record, and Update turns an accepting or refusing key into a
 * command that yields confirmDeleteMsg. Other input gives an empty command, so the question stays
 * open.
 */
#include "ui/confirm.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "screen_keys.hpp"
#include "tui/style.hpp"
#include "ui/messages.hpp"

namespace vesk::ui {
namespace {

using namespace test;
using tui::Key;
using tui::KeyType;

class ConfirmTest : public ::testing::Test {
 protected:
  // The expected texts contain colour sequences, so the profile is fixed rather than left to the
  // terminal.
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }

  model::Connection c_ = SampleConnection();
};

TEST_F(ConfirmTest, Screen) {
  const std::string rest = "\n\n" + Styled(kDim, " y/Enter 确认  n/Esc 取消");
  EXPECT_EQ(confirmModel(c_).View(), Styled(kTitle, " 删除连接") +
                                         "\n\n 确认删除连接 web-01(deploy@10.0.0.11:2222)?" + rest);
  model::Connection bare = c_;
  bare.Username = "";
  bare.Port = 22;
  // The "%s" must appear as typed, which shows that a name is not used as a format. An empty user
  // leaves a bare "@", and port 22 is still written out.
  bare.Name = "数据库 %s";
  EXPECT_EQ(confirmModel(bare).View(),
            Styled(kTitle, " 删除连接") + "\n\n 确认删除连接 数据库 %s(@10.0.0.11:22)?" + rest);
}

TEST_F(ConfirmTest, Keys) {
  struct Case {
    Key k;
    std::optional<bool> ok;
  };
  // Shift is set by hand on a plain Up key.
  Key shift_up = KeyPress(KeyType::kUp);
  shift_up.shift = true;
  const std::vector<Case> cases = {
      {Key::Rune('y'), true},
      {Key::Rune('Y'), true},
      {KeyPress(KeyType::kEnter), true},
      {Key::Rune('n'), false},
      {Key::Rune('N'), false},
      {KeyPress(KeyType::kEsc), false},
      {Key::Rune('y', true), std::nullopt},
      {Key::Rune('n', true), std::nullopt},
      {KeyPress(KeyType::kEnter, true), std::nullopt},
      {KeyPress(KeyType::kEsc, true), std::nullopt},
      {Key::Paste(U"y"), std::nullopt},
      {Key::Runes(U"yes"), std::nullopt},
      {Key::Ctrl('y'), std::nullopt},
      {Key::Rune(' '), std::nullopt},
      {Key::Rune('q'), std::nullopt},
      {KeyPress(KeyType::kUp), std::nullopt},
      {shift_up, std::nullopt},
      {KeyPress(KeyType::kTab), std::nullopt},
  };
  for (const auto& tc : cases) {
    // The model is const: answering changes nothing in it, and closing the screen is left to the
    // receiver of the message.
    const confirmModel m(c_);
    const tui::Cmd cmd = m.Update(tc.k);
    if (!tc.ok) {
      EXPECT_FALSE(cmd) << tc.k.Name();
      continue;
    }
    const auto answer = Yielded<confirmDeleteMsg>(cmd);
    ASSERT_TRUE(answer) << tc.k.Name();
    EXPECT_EQ(answer->ok, *tc.ok) << tc.k.Name();
    // The whole record, so the shell can remove it and the secrets its references name.
    EXPECT_EQ(answer->conn, c_) << tc.k.Name();
  }
}

// Even a left click or the message that asks for a deletion does not count as a yes.
TEST_F(ConfirmTest, OtherMessagesAnswerNothing) {
  const confirmModel m(c_);
  EXPECT_FALSE(m.Update(tui::Mouse{1, 1, tui::MouseAction::kPress, tui::MouseButton::kLeft}));
  EXPECT_FALSE(m.Update(tui::WindowSize{80, 24}));
  EXPECT_FALSE(m.Update(tui::MakeMsg(deleteConnMsg{c_})));
}

}  // namespace
}  // namespace vesk::ui
