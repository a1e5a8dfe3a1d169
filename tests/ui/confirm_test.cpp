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
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::Ansi256); }

  model::Connection c = sampleConnection();
};

TEST_F(ConfirmTest, Screen) {
  const std::string rest = "\n\n" + styled(kDim, " y/Enter 确认  n/Esc 取消");
  EXPECT_EQ(confirmModel(c).View(), styled(kTitle, " 删除连接") +
                                        "\n\n 确认删除连接 web-01(deploy@10.0.0.11:2222)?" + rest);
  model::Connection bare = c;
  bare.Username = "";
  bare.Port = 22;
  bare.Name = "数据库 %s";
  EXPECT_EQ(confirmModel(bare).View(),
            styled(kTitle, " 删除连接") + "\n\n 确认删除连接 数据库 %s(@10.0.0.11:22)?" + rest);
}

TEST_F(ConfirmTest, Keys) {
  struct Case {
    Key k;
    std::optional<bool> ok;
  };
  Key shiftUp = key(KeyType::Up);
  shiftUp.shift = true;
  const std::vector<Case> cases = {
      {Key::Rune('y'), true},
      {Key::Rune('Y'), true},
      {key(KeyType::Enter), true},
      {Key::Rune('n'), false},
      {Key::Rune('N'), false},
      {key(KeyType::Esc), false},
      {Key::Rune('y', true), std::nullopt},
      {Key::Rune('n', true), std::nullopt},
      {key(KeyType::Enter, true), std::nullopt},
      {key(KeyType::Esc, true), std::nullopt},
      {Key::Paste(U"y"), std::nullopt},
      {Key::Runes(U"yes"), std::nullopt},
      {Key::Ctrl('y'), std::nullopt},
      {Key::Rune(' '), std::nullopt},
      {Key::Rune('q'), std::nullopt},
      {key(KeyType::Up), std::nullopt},
      {shiftUp, std::nullopt},
      {key(KeyType::Tab), std::nullopt},
  };
  for (const auto& tc : cases) {
    const confirmModel m(c);
    const tui::Cmd cmd = m.Update(tc.k);
    if (!tc.ok) {
      EXPECT_FALSE(cmd) << tc.k.Name();
      continue;
    }
    const auto answer = yielded<confirmDeleteMsg>(cmd);
    ASSERT_TRUE(answer) << tc.k.Name();
    EXPECT_EQ(answer->ok, *tc.ok) << tc.k.Name();
    // The whole record, so the shell can remove it and the secrets its references name.
    EXPECT_EQ(answer->conn, c) << tc.k.Name();
  }
}

TEST_F(ConfirmTest, OtherMessagesAnswerNothing) {
  const confirmModel m(c);
  EXPECT_FALSE(m.Update(tui::Mouse{1, 1, tui::MouseAction::Press, tui::MouseButton::Left}));
  EXPECT_FALSE(m.Update(tui::WindowSize{80, 24}));
  EXPECT_FALSE(m.Update(tui::MakeMsg(deleteConnMsg{c})));
}

}  // namespace
}  // namespace vesk::ui
