#include "ui/form.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "screen_keys.hpp"
#include "tui/style.hpp"

namespace vesk::ui {
namespace {

using namespace test;
using tui::Key;
using tui::KeyType;
using Row = formModel::row;

const std::string kUnused = styled(kDim, "  (当前认证方式不使用)");
const std::string kHints = styled(kDim, " Tab/↓ 下一项  Shift+Tab/↑ 上一项  Ctrl+S 保存  Esc 取消");

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The sample record with spaces around its name, which an edit form shows as stored.
model::Connection stored() {
  model::Connection c = sampleConnection();
  c.Name = " web-01 ";
  return c;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::Ansi256); }

  // A new form with the required rows filled in.
  static formModel valid() {
    formModel f = newFormModel(std::nullopt);
    type(f, "web");
    f.moveFocus(2);
    type(f, "h");
    return f;
  }

  // Moves the focus to `row` and replaces that row's text.
  static void fill(formModel& f, int row, std::string_view text) {
    while (f.focus() != row) f.moveFocus(+1);
    f.Update(Key::Ctrl('u'));
    f.Update(Key::Ctrl('k'));
    type(f, text);
  }

  static void choose(formModel& f, std::string_view kind) {
    while (f.focus() != Row::rowAuth) f.moveFocus(+1);
    while (f.authType() != kind) f.Update(key(KeyType::Right));
  }

  static std::string line(const formModel& f, int row) { return lines(f.View()).at(2 + row); }
};

TEST_F(FormTest, NewFormScreen) {
  const formModel f = newFormModel(std::nullopt);
  const std::string expected =
      styled(kTitle, " 新增连接") + "\n\n" +                                                  //
      styled(kFocus, "▸ ") + styled(kLabel, "名称        ") + "> " + styled(kCursor, "如") +  //
      styled(kPlaceholder, " web-01") + "\n" +                                                //
      "  " + styled(kLabel, "分组        ") + "> " +
      styled(kPlaceholder, "如 生产环境(留空归入 默认)") + "\n" +                                //
      "  " + styled(kLabel, "主机        ") + "> " + styled(kPlaceholder, "IP 或域名") + "\n" +  //
      "  " + styled(kLabel, "端口        ") + "> 22\n" +                                         //
      "  " + styled(kLabel, "用户名      ") + "> " + styled(kPlaceholder, "如 root") + "\n" +    //
      "  " + styled(kLabel, "认证方式    ") + styled(kSelected, " 密码 ") + " " +
      styled(kDim, " 私钥 ") + " " + styled(kDim, " 私钥+密码 ") + " " + styled(kDim, " agent ") +
      "\n" +  //
      "  " + styled(kLabel, "密码        ") + "> " +
      styled(kPlaceholder, "留空则不保存,连接时手动输入") + "\n" +  //
      "  " + styled(kLabel, "私钥路径    ") + "> " +
      // The input is 40 cells wide, so the longer example is cut there.
      styled(kPlaceholder, "如 ~/.ssh/id_ed25519 或 C:\\Users\\me\\.ssh") + kUnused + "\n" +  //
      "  " + styled(kLabel, "私钥口令    ") + "> " + styled(kPlaceholder, "私钥无口令则留空") +
      kUnused + "\n" +                                                                      //
      "  " + styled(kLabel, "备注        ") + "> " + styled(kPlaceholder, "可选") + "\n" +  //
      "\n" + kHints;
  EXPECT_EQ(f.View(), expected);
  EXPECT_TRUE(f.isNew());
  EXPECT_EQ(f.connID().size(), 24u);
  EXPECT_NE(newFormModel(std::nullopt).connID(), f.connID());
}

// On a screen too short for the form, the focused row and the error line stay in sight.
TEST_F(FormTest, ShortScreenShowsTheFocusedRowAndTheError) {
  formModel f = newFormModel(std::nullopt);
  EXPECT_EQ(f.View(14), f.View());  // fits: unchanged
  auto shown = lines(f.View(10));
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_NE(shown[0].find("新增连接"), std::string::npos);  // the title while it fits
  EXPECT_NE(shown[2].find("名称"), std::string::npos);

  f.moveFocus(Row::rowNote);
  type(f, "typed-note");
  f.Update(Key::Ctrl('s'));
  ASSERT_EQ(f.err(), "名称不能为空");
  const std::string full = f.View();
  EXPECT_EQ(f.View(16), full);
  shown = lines(f.View(10));
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_NE(shown[8].find("typed-note"), std::string::npos);
  EXPECT_EQ(shown[9], styled(kError, " 错误: 名称不能为空"));
  // Every shown line is one of the full form's lines, in order.
  const auto all = lines(full);
  auto at = all.begin();
  for (const auto& line : shown) {
    at = std::find(at, all.end(), line);
    ASSERT_NE(at, all.end()) << line;
  }
  shown = lines(f.View(1));
  EXPECT_EQ(shown, std::vector<std::string>{lines(full).at(2 + Row::rowNote)});
}

TEST_F(FormTest, EditFormShowsTheRecordAndKeptSecrets) {
  formModel f = newFormModel(stored());
  f.moveFocus(-1);  // to the note row, so the name row shows its text without a cursor
  const auto shown = lines(f.View());
  EXPECT_EQ(shown[0], styled(kTitle, " 编辑连接"));
  EXPECT_FALSE(f.isNew());
  EXPECT_EQ(f.connID(), "0123456789abcdef01234567");
  EXPECT_EQ(shown[2 + Row::rowName], "  " + styled(kLabel, "名称        ") + ">  web-01 ");
  EXPECT_EQ(shown[2 + Row::rowPort], "  " + styled(kLabel, "端口        ") + "> 2222");
  EXPECT_EQ(shown[2 + Row::rowAuth], "  " + styled(kLabel, "认证方式    ") +
                                         styled(kDim, " 密码 ") + " " + styled(kDim, " 私钥 ") +
                                         " " + styled(kSelected, " 私钥+密码 ") + " " +
                                         styled(kDim, " agent "));
  EXPECT_EQ(shown[2 + Row::rowPassword], "  " + styled(kLabel, "密码        ") + "> " +
                                             styled(kPlaceholder, "已保存,留空保持不变"));
  EXPECT_EQ(shown[2 + Row::rowKeyPass], "  " + styled(kLabel, "私钥口令    ") + "> " +
                                            styled(kPlaceholder, "已保存,留空保持不变"));
  EXPECT_EQ(shown[2 + Row::rowNote], styled(kFocus, "▸ ") + styled(kLabel, "备注        ") +
                                         "> 主站" + styled(kCursor, " "));
  EXPECT_EQ(f.input(Row::rowPassword).Value(), "");
  EXPECT_EQ(f.input(Row::rowKeyPass).Value(), "");
}

TEST_F(FormTest, SecretPlaceholdersFollowEachReference) {
  model::Connection c = stored();
  c.Auth.PasswordRef.clear();
  formModel f = newFormModel(c);
  EXPECT_EQ(line(f, Row::rowPassword), "  " + styled(kLabel, "密码        ") + "> " +
                                           styled(kPlaceholder, "留空则不保存,连接时手动输入"));
  EXPECT_EQ(line(f, Row::rowKeyPass), "  " + styled(kLabel, "私钥口令    ") + "> " +
                                          styled(kPlaceholder, "已保存,留空保持不变"));
}

TEST_F(FormTest, EditFormChoosesTheStoredKind) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"password", 0}, {"key", 1}, {"key+password", 2}, {"agent", 3}, {"", 0}, {"Key", 0}};
  for (const auto& [kind, idx] : cases) {
    model::Connection c = stored();
    c.Auth.Type = kind;
    c.Auth.KeyPath = "k";
    const formModel f = newFormModel(c);
    EXPECT_EQ(f.authIdx(), idx) << kind;
    const auto built = f.build();
    ASSERT_TRUE(built) << kind;
    EXPECT_EQ(built->conn.Auth.Type, authKinds[static_cast<size_t>(idx)]) << kind;
  }
}

TEST_F(FormTest, FocusMovesAndWraps) {
  struct Case {
    int from;
    Key k;
    int to;
  };
  const std::vector<Case> cases = {
      {0, key(KeyType::Tab), 1},      {0, key(KeyType::Down), 1},
      {9, key(KeyType::Tab), 0},      {9, key(KeyType::Down), 0},
      {0, key(KeyType::ShiftTab), 9}, {0, key(KeyType::Up), 9},
      {5, key(KeyType::Up), 4},       {4, key(KeyType::Tab), 5},
      {5, key(KeyType::Enter), 6},    {0, key(KeyType::Enter), 1},
      {8, key(KeyType::Enter), 9},    {3, key(KeyType::Tab, true), 4},
      {7, key(KeyType::Up, true), 6},
  };
  for (const auto& c : cases) {
    formModel f = newFormModel(std::nullopt);
    f.moveFocus(c.from);
    ASSERT_EQ(f.focus(), c.from);
    EXPECT_FALSE(f.Update(c.k)) << c.k.Name() << " from " << c.from;
    EXPECT_EQ(f.focus(), c.to) << c.k.Name() << " from " << c.from;
    for (int row = 0; row < Row::rowCount; ++row) {
      EXPECT_EQ(f.input(row).Focused(), row == c.to && row != Row::rowAuth)
          << "row " << row << " after " << c.k.Name() << " from " << c.from;
    }
  }
}

TEST_F(FormTest, EscCancels) {
  for (const bool alt : {false, true}) {
    formModel f = valid();
    const std::string before = f.View();
    EXPECT_TRUE(yielded<cancelFormMsg>(f.Update(key(KeyType::Esc, alt))));
    EXPECT_EQ(f.View(), before);
  }
}

TEST_F(FormTest, CtrlSSubmitsFromEveryRow) {
  for (int row = 0; row < Row::rowCount; ++row) {
    formModel f = valid();
    while (f.focus() != row) f.moveFocus(+1);
    const auto save = yielded<saveConnMsg>(f.Update(Key::Ctrl('s')));
    ASSERT_TRUE(save) << "row " << row;
    EXPECT_EQ(save->conn.Name, "web");
    EXPECT_EQ(f.focus(), row);
  }
}

TEST_F(FormTest, EnterSubmitsOnlyOnTheNoteRow) {
  formModel f = valid();
  while (f.focus() != Row::rowNote) f.moveFocus(+1);
  const auto save = yielded<saveConnMsg>(f.Update(key(KeyType::Enter)));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Host, "h");
  EXPECT_EQ(f.focus(), Row::rowNote);
}

TEST_F(FormTest, AuthRowKeys) {
  struct Case {
    Key k;
    int from;
    int to;
  };
  Key altLeft = key(KeyType::Left, true);
  Key ctrlRight = key(KeyType::Right);
  ctrlRight.ctrl = true;
  const std::vector<Case> cases = {
      {key(KeyType::Left), 0, 3},
      {key(KeyType::Left), 2, 1},
      {Key::Rune('h'), 0, 3},
      {key(KeyType::Right), 3, 0},
      {key(KeyType::Right), 1, 2},
      {Key::Rune('l'), 3, 0},
      {Key::Rune(' '), 0, 1},
      {Key::Rune('H'), 1, 1},
      {Key::Rune('L'), 1, 1},
      {altLeft, 1, 1},
      {ctrlRight, 1, 1},
      {Key::Rune('h', true), 1, 1},
      {Key::Paste(U"l"), 1, 1},
      {Key::Rune('x'), 1, 1},
      {key(KeyType::Backspace), 1, 1},
  };
  for (const auto& c : cases) {
    formModel f = newFormModel(std::nullopt);
    f.moveFocus(Row::rowAuth);
    while (f.authIdx() != c.from) f.Update(Key::Rune(' '));
    const std::string before = f.View();
    EXPECT_FALSE(f.Update(c.k)) << c.k.Name();
    EXPECT_EQ(f.authIdx(), c.to) << c.k.Name() << " from " << c.from;
    if (c.from == c.to) {
      EXPECT_EQ(f.View(), before) << c.k.Name();
    }
  }
}

TEST_F(FormTest, BuildChecksInOrder) {
  struct Case {
    std::string name, host, port, kind, keyPath, err;
  };
  const std::vector<Case> cases = {
      {"", "", "0", "key", "", "名称不能为空"},
      {"   ", "h", "22", "password", "", "名称不能为空"},
      {"n", "", "0", "key", "", "主机不能为空"},
      {"n", " \u3000 ", "22", "password", "", "主机不能为空"},
      {"n", "h", "abc", "key", "", "端口必须是 1-65535 的数字"},
      {"n", "h", "22", "key", "  ", "使用私钥认证时私钥路径不能为空"},
      {"n", "h", "22", "key+password", "", "使用私钥认证时私钥路径不能为空"},
  };
  for (const auto& c : cases) {
    formModel f = newFormModel(std::nullopt);
    fill(f, Row::rowName, c.name);
    fill(f, Row::rowHost, c.host);
    fill(f, Row::rowPort, c.port);
    fill(f, Row::rowKeyPath, c.keyPath);
    choose(f, c.kind);
    const auto built = f.build();
    ASSERT_FALSE(built) << c.err;
    EXPECT_EQ(built.error().text(), c.err);
  }
}

TEST_F(FormTest, PortTexts) {
  const std::vector<std::pair<std::string, int>> good = {
      {"", 22}, {" 2222 ", 2222}, {"+22", 22}, {"022", 22}, {"1", 1}, {"65535", 65535}};
  for (const auto& [text, port] : good) {
    formModel f = valid();
    fill(f, Row::rowPort, text);
    const auto built = f.build();
    ASSERT_TRUE(built) << text;
    EXPECT_EQ(built->conn.Port, port) << text;
  }
  for (const std::string text : {"0", "65536", "-1", "abc", "+-1", "++22", "+", "2 2", "22a",
                                 "0x16", "99999999999999999999"}) {
    formModel f = valid();
    fill(f, Row::rowPort, text);
    const auto built = f.build();
    ASSERT_FALSE(built) << text;
    EXPECT_EQ(built.error().text(), "端口必须是 1-65535 的数字") << text;
  }
}

TEST_F(FormTest, BuildTrimsPlainRowsButNotSecrets) {
  formModel f = newFormModel(std::nullopt);
  fill(f, Row::rowName, "  web-01 ");
  fill(f, Row::rowGroup, " \u3000");
  fill(f, Row::rowHost, " 10.0.0.1 ");
  fill(f, Row::rowUser, "  root ");
  fill(f, Row::rowPassword, " pa ss ");
  fill(f, Row::rowKeyPath, " ~/.ssh/id ");
  fill(f, Row::rowKeyPass, "  ");
  fill(f, Row::rowNote, " 备注 ");
  const auto built = f.build();
  ASSERT_TRUE(built);
  const model::Connection& c = built->conn;
  EXPECT_EQ(c.ID, f.connID());
  EXPECT_EQ(c.Name, "web-01");
  EXPECT_EQ(c.Group, "默认");
  EXPECT_EQ(c.Host, "10.0.0.1");
  EXPECT_EQ(c.Port, 22);
  EXPECT_EQ(c.Username, "root");
  EXPECT_EQ(c.Note, "备注");
  EXPECT_EQ(c.Auth.Type, "password");
  // A path typed for an unused kind is kept, like the secrets.
  EXPECT_EQ(c.Auth.KeyPath, "~/.ssh/id");
  EXPECT_EQ(built->password, " pa ss ");
  EXPECT_EQ(built->keyPass, "  ");
  EXPECT_EQ(c.Auth.PasswordRef, f.connID());
  EXPECT_EQ(c.Auth.KeyPassphraseRef, f.connID() + "#keypass");
  EXPECT_FALSE(c.LastConnectedAt);
}

TEST_F(FormTest, PasswordAndAgentNeedNoKeyPath) {
  for (const std::string kind : {"password", "agent"}) {
    formModel f = valid();
    choose(f, kind);
    const auto built = f.build();
    ASSERT_TRUE(built) << kind;
    EXPECT_EQ(built->conn.Auth.Type, kind);
    EXPECT_EQ(built->conn.Auth.KeyPath, "");
  }
}

TEST_F(FormTest, EditKeepsIdentityAndReferencesUnlessSecretsAreTyped) {
  const model::Connection c = stored();
  {
    formModel f = newFormModel(c);
    choose(f, "agent");
    const auto built = f.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->conn.ID, c.ID);
    EXPECT_EQ(built->conn.Name, "web-01");
    EXPECT_EQ(built->conn.Auth.Type, "agent");
    EXPECT_EQ(built->conn.Auth.PasswordRef, c.Auth.PasswordRef);
    EXPECT_EQ(built->conn.Auth.KeyPassphraseRef, c.Auth.KeyPassphraseRef);
    EXPECT_EQ(built->password, "");
    EXPECT_EQ(built->keyPass, "");
    EXPECT_FALSE(built->conn.LastConnectedAt);
  }
  {
    model::Connection bare = c;
    bare.Auth.PasswordRef.clear();
    bare.Auth.KeyPassphraseRef.clear();
    formModel f = newFormModel(bare);
    const auto untouched = f.build();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->conn.Auth.PasswordRef, "");
    EXPECT_EQ(untouched->conn.Auth.KeyPassphraseRef, "");
    fill(f, Row::rowPassword, "s3cret");
    auto built = f.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->password, "s3cret");
    EXPECT_EQ(built->conn.Auth.PasswordRef, c.ID);
    EXPECT_EQ(built->conn.Auth.KeyPassphraseRef, "");
    fill(f, Row::rowKeyPass, "phrase");
    built = f.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->keyPass, "phrase");
    EXPECT_EQ(built->conn.Auth.KeyPassphraseRef, c.ID + "#keypass");
  }
}

TEST_F(FormTest, FailedSubmitShowsErrorUntilTyping) {
  formModel f = newFormModel(std::nullopt);
  EXPECT_FALSE(f.Update(Key::Ctrl('s')));
  EXPECT_EQ(f.err(), "名称不能为空");
  const auto shown = lines(f.View());
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown[12], "");
  EXPECT_EQ(shown[13], styled(kError, " 错误: 名称不能为空"));
  EXPECT_EQ(shown[14], "");
  EXPECT_EQ(shown[15], kHints);

  f.Update(key(KeyType::Tab));
  f.Update(key(KeyType::Down));
  f.Update(key(KeyType::Tab));
  f.Update(key(KeyType::Tab));
  f.Update(key(KeyType::Tab));
  ASSERT_EQ(f.focus(), Row::rowAuth);
  f.Update(key(KeyType::Right));
  f.Update(key(KeyType::Left));
  f.Update(Key::Rune('q'));
  f.Update(key(KeyType::Up));
  EXPECT_EQ(f.err(), "名称不能为空");

  // Any key that reaches a text input removes it, even on a row that is not at fault.
  f.Update(key(KeyType::Home));
  EXPECT_EQ(f.err(), "");
  EXPECT_EQ(lines(f.View()).size(), 14u);
  f.Update(Key::Ctrl('s'));
  EXPECT_EQ(f.err(), "名称不能为空");
  f.moveFocus(-Row::rowUser);
  type(f, "n");
  EXPECT_EQ(f.err(), "");
  f.Update(Key::Ctrl('s'));
  EXPECT_EQ(f.err(), "主机不能为空");
}

TEST_F(FormTest, SuccessfulSubmitKeepsAnEarlierError) {
  formModel f = valid();
  choose(f, "key");
  EXPECT_FALSE(f.Update(Key::Ctrl('s')));
  EXPECT_EQ(f.err(), "使用私钥认证时私钥路径不能为空");
  // Choosing another kind touches no text input, so the error stays through the save.
  f.Update(key(KeyType::Left));
  const auto save = yielded<saveConnMsg>(f.Update(Key::Ctrl('s')));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Auth.Type, "password");
  EXPECT_EQ(f.err(), "使用私钥认证时私钥路径不能为空");
}

TEST_F(FormTest, UnusedRowsAreMarkedForTheChosenKind) {
  struct Case {
    std::string kind;
    bool password, keyPath, keyPass;
  };
  const std::vector<Case> cases = {
      {"password", false, true, true},
      {"key", true, false, false},
      {"key+password", false, false, false},
      {"agent", true, true, true},
  };
  for (const auto& c : cases) {
    formModel f = valid();
    choose(f, c.kind);
    const auto marked = [&](int row) {
      const std::string l = line(f, row);
      return l.size() >= kUnused.size() && l.ends_with(kUnused);
    };
    for (int row : {Row::rowPassword, Row::rowKeyPath, Row::rowKeyPass}) {
      f.moveFocus(row - f.focus());  // the note stays while the row has the focus
      EXPECT_EQ(marked(Row::rowPassword), c.password) << c.kind;
      EXPECT_EQ(marked(Row::rowKeyPath), c.keyPath) << c.kind;
      EXPECT_EQ(marked(Row::rowKeyPass), c.keyPass) << c.kind;
    }
    for (int row : {0, 1, 2, 3, 4, 9}) EXPECT_FALSE(marked(row)) << c.kind << " row " << row;
  }
}

TEST_F(FormTest, SwitchHintOnlyOnTheFocusedAuthRow) {
  formModel f = newFormModel(std::nullopt);
  const std::string hint = styled(kDim, "   ←/→ 切换");
  f.moveFocus(Row::rowAuth);
  EXPECT_EQ(line(f, Row::rowAuth), styled(kFocus, "▸ ") + styled(kLabel, "认证方式    ") +
                                       styled(kSelected, " 密码 ") + " " + styled(kDim, " 私钥 ") +
                                       " " + styled(kDim, " 私钥+密码 ") + " " +
                                       styled(kDim, " agent ") + hint);
  f.moveFocus(+1);
  EXPECT_FALSE(line(f, Row::rowAuth).ends_with(hint));
  EXPECT_EQ(line(f, Row::rowPassword), styled(kFocus, "▸ ") + styled(kLabel, "密码        ") +
                                           "> " + styled(kCursor, "留") +
                                           styled(kPlaceholder, "空则不保存,连接时手动输入"));
}

TEST_F(FormTest, SecretRowsEchoBullets) {
  formModel f = valid();
  fill(f, Row::rowPassword, "a密 ");
  f.moveFocus(+1);
  EXPECT_EQ(line(f, Row::rowPassword), "  " + styled(kLabel, "密码        ") + "> ••••");
  EXPECT_EQ(f.input(Row::rowPassword).Value(), "a密 ");
}

TEST_F(FormTest, OtherMessagesChangeNothing) {
  formModel f = valid();
  f.submit();
  const std::string before = f.View();
  EXPECT_FALSE(f.Update(tui::Mouse{3, 4, tui::MouseAction::Press, tui::MouseButton::Left}));
  EXPECT_FALSE(f.Update(tui::WindowSize{100, 40}));
  EXPECT_FALSE(f.Update(tui::MakeMsg(cancelFormMsg{})));
  EXPECT_EQ(f.View(), before);
}

TEST_F(FormTest, SaveCarriesTheSubmittedCopy) {
  formModel f = valid();
  fill(f, Row::rowPassword, "first");
  const tui::Cmd cmd = f.Update(Key::Ctrl('s'));
  fill(f, Row::rowPassword, "second");
  fill(f, Row::rowName, "other");
  const auto save = yielded<saveConnMsg>(cmd);
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Name, "web");
  EXPECT_EQ(save->password, "first");
  EXPECT_EQ(save->keyPass, "");
}

TEST_F(FormTest, WipeSecretsEmptiesOnlyTheSecretRows) {
  formModel f = valid();
  fill(f, Row::rowPassword, "pw");
  fill(f, Row::rowKeyPass, "kp");
  fill(f, Row::rowNote, "note");
  f.wipeSecrets();
  EXPECT_EQ(f.input(Row::rowPassword).Value(), "");
  EXPECT_EQ(f.input(Row::rowKeyPass).Value(), "");
  EXPECT_EQ(f.input(Row::rowNote).Value(), "note");
  EXPECT_EQ(f.input(Row::rowName).Value(), "web");
  const auto built = f.build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->conn.Auth.PasswordRef, "");
}

}  // namespace
}  // namespace vesk::ui
