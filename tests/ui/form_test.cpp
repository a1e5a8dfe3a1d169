/*
 * Checks the form for adding or editing a connection by sending it keys and comparing the drawn
 * screen, the focus, the error text and the record it builds. Helpers fill rows the way a user
 * would, by moving the focus and typing, so most tests go through Update and then look at View or
 * build. A submit either yields a command carrying a save message or leaves an error in the form.
 * Rows are addressed by their index from 0 for the name to 9 for the note, and many tests depend
 * on this order and on the focus wrapping at both ends.
 */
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
using Row = formModel::Row;

// The suffix of a credential row that the chosen kind does not use. It is compared with its
// styling, so a change of either the wording or the style shows up in the tests.
const std::string kUnused = Styled(kDim, "  (当前认证方式不使用)");
const std::string kHints = Styled(kDim, " Tab/↓ 下一项  Shift+Tab/↑ 上一项  Ctrl+S 保存  Esc 取消");

// The sample record with spaces around its name, which an edit form shows as stored.
model::Connection Stored() {
  // Tests below also count on the sample having references for both secrets and the kind
  // key+password.
  model::Connection c = SampleConnection();
  c.Name = " web-01 ";
  return c;
}

class FormTest : public ::testing::Test {
 protected:
  // Screens are compared with their styling included, so the colour profile is fixed before each
  // test and does not depend on the terminal.
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }

  // A new form with the required rows filled in.
  static formModel Valid() {
    // Name and host are the rows without a usable default: an empty port gives 22, and the
    // password kind needs no key path. The focus starts on row 0, so moving by 2 skips the group.
    // It is left on the host row, which callers have to allow for.
    formModel f = newFormModel(std::nullopt);
    Type(f, "web");
    f.moveFocus(2);
    Type(f, "h");
    return f;
  }

  // Moves the focus to `row` and replaces that row's text.
  static void Fill(formModel& f, int row, std::string_view text) {
    while (f.focus() != row) f.moveFocus(+1);
    // Ctrl+U clears what is before the cursor and Ctrl+K what is after it, so together they empty
    // the row wherever the cursor stands. The loop above moves forward and wraps, so earlier rows
    // can be reached too, but a row number that does not exist would keep it running.
    f.Update(Key::Ctrl('u'));
    f.Update(Key::Ctrl('k'));
    Type(f, text);
  }

  // Steps → through the kinds, which wrap, until the wanted one is chosen. An unknown kind would
  // loop without end. The focus stays on the kind row afterwards.
  static void Choose(formModel& f, std::string_view kind) {
    while (f.focus() != Row::kRowAuth) f.moveFocus(+1);
    while (f.authType() != kind) f.Update(KeyPress(KeyType::kRight));
  }

  static std::string Line(const formModel& f, int row) { return Lines(f.View()).at(2 + row); }
};

TEST_F(FormTest, NewFormScreen) {
  const formModel f = newFormModel(std::nullopt);
  // Labels are padded to 12 cells, not characters: "名称" takes 4 cells and gets 8 spaces, "认证方式"
  // takes 8 and gets 4. On the focused empty row the cursor covers the first character of the
  // placeholder.
  const std::string expected =
      Styled(kTitle, " 新增连接") + "\n\n" +                                                  //
      Styled(kFocus, "▸ ") + Styled(kLabel, "名称        ") + "> " + Styled(kCursor, "如") +  //
      Styled(kPlaceholder, " web-01") + "\n" +                                                //
      "  " + Styled(kLabel, "分组        ") + "> " +
      Styled(kPlaceholder, "如 生产环境(留空归入 默认)") + "\n" +                                //
      "  " + Styled(kLabel, "主机        ") + "> " + Styled(kPlaceholder, "IP 或域名") + "\n" +  //
      "  " + Styled(kLabel, "端口        ") + "> 22\n" +                                         //
      "  " + Styled(kLabel, "用户名      ") + "> " + Styled(kPlaceholder, "如 root") + "\n" +    //
      "  " + Styled(kLabel, "认证方式    ") + Styled(kSelected, " 密码 ") + " " +
      Styled(kDim, " 私钥 ") + " " + Styled(kDim, " 私钥+密码 ") + " " + Styled(kDim, " agent ") +
      "\n" +  //
      "  " + Styled(kLabel, "密码        ") + "> " +
      Styled(kPlaceholder, "留空则不保存,连接时手动输入") + "\n" +  //
      "  " + Styled(kLabel, "私钥路径    ") + "> " +
      // The input is 40 cells wide, so the longer example is cut there.
      Styled(kPlaceholder, "如 ~/.ssh/id_ed25519 或 C:\\Users\\me\\.ssh") + kUnused + "\n" +  //
      "  " + Styled(kLabel, "私钥口令    ") + "> " + Styled(kPlaceholder, "私钥无口令则留空") +
      kUnused + "\n" +                                                                      //
      "  " + Styled(kLabel, "备注        ") + "> " + Styled(kPlaceholder, "可选") + "\n" +  //
      "\n" + kHints;
  EXPECT_EQ(f.View(), expected);
  EXPECT_TRUE(f.isNew());
  // The id is made when the form is created, not when it is saved, because the references to the
  // secrets are built from it.
  EXPECT_EQ(f.connID().size(), 24u);
  EXPECT_NE(newFormModel(std::nullopt).connID(), f.connID());
}

// On a screen too short for the form, the focused row and the error line stay in sight.
TEST_F(FormTest, ShortScreenShowsTheFocusedRowAndTheError) {
  formModel f = newFormModel(std::nullopt);
  // 14 lines are the title, an empty line, ten rows, an empty line and the key hints.
  EXPECT_EQ(f.View(14), f.View());  // fits: unchanged
  auto shown = Lines(f.View(10));
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_NE(shown[0].find("新增连接"), std::string::npos);  // the title while it fits
  EXPECT_NE(shown[2].find("名称"), std::string::npos);

  // A relative move, which lands on the note row because a new form starts on row 0.
  f.moveFocus(Row::kRowNote);
  Type(f, "typed-note");
  // The focus stays on the note although the name is at fault, so the focused row and the error
  // have to be kept in sight independently of each other.
  f.Update(Key::Ctrl('s'));
  ASSERT_EQ(f.err(), "名称不能为空");
  const std::string full = f.View();
  EXPECT_EQ(f.View(16), full);
  // The full form now has 16 lines. With 10, the error takes the last one and the focused note row
  // the one above it, while the key hints give way.
  shown = Lines(f.View(10));
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_NE(shown[8].find("typed-note"), std::string::npos);
  EXPECT_EQ(shown[9], Styled(kError, " 错误: 名称不能为空"));
  // Every shown line is one of the full form's lines, in order.
  const auto all = Lines(full);
  // Each search goes on from the previous match, so a line shown out of order would not be found.
  auto at = all.begin();
  for (const auto& line : shown) {
    at = std::find(at, all.end(), line);
    ASSERT_NE(at, all.end()) << line;
  }
  // With a single line left, the focused row wins over the title and the error.
  shown = Lines(f.View(1));
  EXPECT_EQ(shown, std::vector<std::string>{Lines(full).at(2 + Row::kRowNote)});
}

TEST_F(FormTest, EditFormShowsTheRecordAndKeptSecrets) {
  formModel f = newFormModel(Stored());
  f.moveFocus(-1);  // to the note row, so the name row shows its text without a cursor
  const auto shown = Lines(f.View());
  EXPECT_EQ(shown[0], Styled(kTitle, " 编辑连接"));
  EXPECT_FALSE(f.isNew());
  EXPECT_EQ(f.connID(), "0123456789abcdef01234567");
  // The stored leading space follows the prompt's own, hence two spaces after the ">". The form
  // does not trim until it builds the record.
  EXPECT_EQ(shown[2 + Row::kRowName], "  " + Styled(kLabel, "名称        ") + ">  web-01 ");
  EXPECT_EQ(shown[2 + Row::kRowPort], "  " + Styled(kLabel, "端口        ") + "> 2222");
  EXPECT_EQ(shown[2 + Row::kRowAuth], "  " + Styled(kLabel, "认证方式    ") +
                                          Styled(kDim, " 密码 ") + " " + Styled(kDim, " 私钥 ") +
                                          " " + Styled(kSelected, " 私钥+密码 ") + " " +
                                          Styled(kDim, " agent "));
  EXPECT_EQ(shown[2 + Row::kRowPassword], "  " + Styled(kLabel, "密码        ") + "> " +
                                              Styled(kPlaceholder, "已保存,留空保持不变"));
  EXPECT_EQ(shown[2 + Row::kRowKeyPass], "  " + Styled(kLabel, "私钥口令    ") + "> " +
                                             Styled(kPlaceholder, "已保存,留空保持不变"));
  EXPECT_EQ(shown[2 + Row::kRowNote], Styled(kFocus, "▸ ") + Styled(kLabel, "备注        ") +
                                          "> 主站" + Styled(kCursor, " "));
  // A stored secret is not loaded into its input. The placeholder tells that there is one, and an
  // empty input means that it is to be kept.
  EXPECT_EQ(f.input(Row::kRowPassword).Value(), "");
  EXPECT_EQ(f.input(Row::kRowKeyPass).Value(), "");
}

// The two placeholders are decided separately: clearing the password reference must not change
// what the passphrase row says.
TEST_F(FormTest, SecretPlaceholdersFollowEachReference) {
  model::Connection c = Stored();
  c.Auth.PasswordRef.clear();
  formModel f = newFormModel(c);
  EXPECT_EQ(Line(f, Row::kRowPassword), "  " + Styled(kLabel, "密码        ") + "> " +
                                            Styled(kPlaceholder, "留空则不保存,连接时手动输入"));
  EXPECT_EQ(Line(f, Row::kRowKeyPass), "  " + Styled(kLabel, "私钥口令    ") + "> " +
                                           Styled(kPlaceholder, "已保存,留空保持不变"));
}

TEST_F(FormTest, EditFormChoosesTheStoredKind) {
  // The match is exact, so "Key" is as unknown as an empty kind, and both fall back to index 0,
  // the password.
  const std::vector<std::pair<std::string, int>> cases = {
      {"password", 0}, {"key", 1}, {"key+password", 2}, {"agent", 3}, {"", 0}, {"Key", 0}};
  for (const auto& [kind, idx] : cases) {
    model::Connection c = Stored();
    c.Auth.Type = kind;
    // The kinds that use a key would fail to build without a path.
    c.Auth.KeyPath = "k";
    const formModel f = newFormModel(c);
    EXPECT_EQ(f.authIdx(), idx) << kind;
    const auto built = f.build();
    ASSERT_TRUE(built) << kind;
    // The record gets the kind that was chosen, not the stored text: one stored as "Key" is built
    // as "password".
    EXPECT_EQ(built->conn.Auth.Type, authKinds[static_cast<size_t>(idx)]) << kind;
  }
}

TEST_F(FormTest, FocusMovesAndWraps) {
  struct Case {
    int from;
    Key k;
    int to;
  };
  // Tab and ↓ wrap from 9 to 0, Shift+Tab and ↑ from 0 to 9. Enter moves on like Tab, also from
  // the kind row, but has no entry for row 9 because it submits there. The last two entries hold
  // Alt, which makes no difference.
  const std::vector<Case> cases = {
      {0, KeyPress(KeyType::kTab), 1},      {0, KeyPress(KeyType::kDown), 1},
      {9, KeyPress(KeyType::kTab), 0},      {9, KeyPress(KeyType::kDown), 0},
      {0, KeyPress(KeyType::kShiftTab), 9}, {0, KeyPress(KeyType::kUp), 9},
      {5, KeyPress(KeyType::kUp), 4},       {4, KeyPress(KeyType::kTab), 5},
      {5, KeyPress(KeyType::kEnter), 6},    {0, KeyPress(KeyType::kEnter), 1},
      {8, KeyPress(KeyType::kEnter), 9},    {3, KeyPress(KeyType::kTab, true), 4},
      {7, KeyPress(KeyType::kUp, true), 6},
  };
  for (const auto& c : cases) {
    formModel f = newFormModel(std::nullopt);
    f.moveFocus(c.from);
    ASSERT_EQ(f.focus(), c.from);
    EXPECT_FALSE(f.Update(c.k)) << c.k.Name() << " from " << c.from;
    EXPECT_EQ(f.focus(), c.to) << c.k.Name() << " from " << c.from;
    for (int row = 0; row < Row::kRowCount; ++row) {
      // The kind row has no text to edit, so while it is focused no input may show a cursor. On
      // any other row exactly that row's input has the focus.
      EXPECT_EQ(f.input(row).Focused(), row == c.to && row != Row::kRowAuth)
          << "row " << row << " after " << c.k.Name() << " from " << c.from;
    }
  }
}

// Cancelling just gives off a message. The form itself stays as it was, and closing it is up to
// the receiver.
TEST_F(FormTest, EscCancels) {
  for (const bool alt : {false, true}) {
    formModel f = Valid();
    const std::string before = f.View();
    EXPECT_TRUE(Yielded<cancelFormMsg>(f.Update(KeyPress(KeyType::kEsc, alt))));
    EXPECT_EQ(f.View(), before);
  }
}

// The focus starts on the host row and moves forward, so rows 0 and 1 are reached by wrapping past
// the note. Submitting must not move the focus.
TEST_F(FormTest, CtrlSSubmitsFromEveryRow) {
  for (int row = 0; row < Row::kRowCount; ++row) {
    formModel f = Valid();
    while (f.focus() != row) f.moveFocus(+1);
    const auto save = Yielded<saveConnMsg>(f.Update(Key::Ctrl('s')));
    ASSERT_TRUE(save) << "row " << row;
    EXPECT_EQ(save->conn.Name, "web");
    EXPECT_EQ(f.focus(), row);
  }
}

// The last row is where Enter has nowhere further to go, so it saves there.
TEST_F(FormTest, EnterSubmitsOnlyOnTheNoteRow) {
  formModel f = Valid();
  while (f.focus() != Row::kRowNote) f.moveFocus(+1);
  const auto save = Yielded<saveConnMsg>(f.Update(KeyPress(KeyType::kEnter)));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Host, "h");
  EXPECT_EQ(f.focus(), Row::kRowNote);
}

TEST_F(FormTest, AuthRowKeys) {
  struct Case {
    Key k;
    int from;
    int to;
  };
  Key alt_left = KeyPress(KeyType::kLeft, true);
  Key ctrl_right = KeyPress(KeyType::kRight);
  ctrl_right.ctrl = true;
  // Entries with equal `from` and `to` are keys the row must ignore: capitals, arrows or letters
  // with Ctrl or Alt, a pasted "l", which is text and not a command, and anything else. The others
  // step by one and wrap between 0 and 3.
  const std::vector<Case> cases = {
      {KeyPress(KeyType::kLeft), 0, 3},
      {KeyPress(KeyType::kLeft), 2, 1},
      {Key::Rune('h'), 0, 3},
      {KeyPress(KeyType::kRight), 3, 0},
      {KeyPress(KeyType::kRight), 1, 2},
      {Key::Rune('l'), 3, 0},
      {Key::Rune(' '), 0, 1},
      {Key::Rune('H'), 1, 1},
      {Key::Rune('L'), 1, 1},
      {alt_left, 1, 1},
      {ctrl_right, 1, 1},
      {Key::Rune('h', true), 1, 1},
      {Key::Paste(U"l"), 1, 1},
      {Key::Rune('x'), 1, 1},
      {KeyPress(KeyType::kBackspace), 1, 1},
  };
  for (const auto& c : cases) {
    formModel f = newFormModel(std::nullopt);
    f.moveFocus(Row::kRowAuth);
    while (f.authIdx() != c.from) f.Update(Key::Rune(' '));
    const std::string before = f.View();
    EXPECT_FALSE(f.Update(c.k)) << c.k.Name();
    EXPECT_EQ(f.authIdx(), c.to) << c.k.Name() << " from " << c.from;
    // An ignored key must leave the whole screen alone, not just the chosen kind.
    if (c.from == c.to) {
      EXPECT_EQ(f.View(), before) << c.k.Name();
    }
  }
}

TEST_F(FormTest, BuildChecksInOrder) {
  struct Case {
    std::string name, host, port, kind, key_path, err;
  };
  // The first fault in the order name, host, port, key path is the one reported: the first entry
  // has all four and gets the name's message. Rows holding nothing but spaces count as empty,
  // including the wide space U+3000.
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
    Fill(f, Row::kRowName, c.name);
    Fill(f, Row::kRowHost, c.host);
    Fill(f, Row::kRowPort, c.port);
    // The key path is typed while the password kind is still chosen, which works because unused
    // rows can be edited as well.
    Fill(f, Row::kRowKeyPath, c.key_path);
    Choose(f, c.kind);
    const auto built = f.build();
    ASSERT_FALSE(built) << c.err;
    EXPECT_EQ(built.error().Text(), c.err);
  }
}

TEST_F(FormTest, PortTexts) {
  // An empty port means 22. Spaces around it and a single plus sign are accepted, and a leading
  // zero does not make it octal: "022" is 22, not 18.
  const std::vector<std::pair<std::string, int>> good = {
      {"", 22}, {" 2222 ", 2222}, {"+22", 22}, {"022", 22}, {"1", 1}, {"65535", 65535}};
  for (const auto& [text, port] : good) {
    formModel f = Valid();
    Fill(f, Row::kRowPort, text);
    const auto built = f.build();
    ASSERT_TRUE(built) << text;
    EXPECT_EQ(built->conn.Port, port) << text;
  }
  // Just outside the range on both sides, a second sign, inner spaces, trailing letters and hex
  // are all refused. The 20-digit number does not fit in 64 bits and must be refused too, not
  // wrapped to some valid port.
  for (const std::string text : {"0", "65536", "-1", "abc", "+-1", "++22", "+", "2 2", "22a",
                                 "0x16", "99999999999999999999"}) {
    formModel f = Valid();
    Fill(f, Row::kRowPort, text);
    const auto built = f.build();
    ASSERT_FALSE(built) << text;
    EXPECT_EQ(built.error().Text(), "端口必须是 1-65535 的数字") << text;
  }
}

TEST_F(FormTest, BuildTrimsPlainRowsButNotSecrets) {
  formModel f = newFormModel(std::nullopt);
  Fill(f, Row::kRowName, "  web-01 ");
  // Both characters are trimmed away, which leaves the group empty, and an empty group becomes
  // "默认".
  Fill(f, Row::kRowGroup, " \u3000");
  Fill(f, Row::kRowHost, " 10.0.0.1 ");
  Fill(f, Row::kRowUser, "  root ");
  Fill(f, Row::kRowPassword, " pa ss ");
  Fill(f, Row::kRowKeyPath, " ~/.ssh/id ");
  // Spaces can be part of a secret, so two of them count as a typed passphrase: they are kept and
  // get a reference.
  Fill(f, Row::kRowKeyPass, "  ");
  Fill(f, Row::kRowNote, " 备注 ");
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
  // Both references come from the connection's id. The "#keypass" suffix keeps the passphrase from
  // sharing an entry with the password.
  EXPECT_EQ(c.Auth.PasswordRef, f.connID());
  EXPECT_EQ(c.Auth.KeyPassphraseRef, f.connID() + "#keypass");
  EXPECT_FALSE(c.LastConnectedAt);
}

// Without a key in use, an empty path is no error and is passed on empty.
TEST_F(FormTest, PasswordAndAgentNeedNoKeyPath) {
  for (const std::string kind : {"password", "agent"}) {
    formModel f = Valid();
    Choose(f, kind);
    const auto built = f.build();
    ASSERT_TRUE(built) << kind;
    EXPECT_EQ(built->conn.Auth.Type, kind);
    EXPECT_EQ(built->conn.Auth.KeyPath, "");
  }
}

// No row shows how the entry is reached or what it forwards: an edit keeps that as it was.
TEST_F(FormTest, EditKeepsTheTunnelMembers) {
  model::Connection c = Stored();
  c.jump = "bastion";
  c.forwards = {"L 8080:localhost:80", "D 1080"};
  c.forward_only = true;
  c.agent_forward = true;
  formModel f = newFormModel(c);
  // Changing one visible row makes this a real edit, in which the members without a row must still
  // come through from the stored record.
  Fill(f, Row::kRowHost, "10.0.0.9");
  const auto built = f.build();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->conn.Host, "10.0.0.9");
  EXPECT_EQ(built->conn.jump, c.jump);
  EXPECT_EQ(built->conn.forwards, c.forwards);
  EXPECT_TRUE(built->conn.forward_only);
  EXPECT_TRUE(built->conn.agent_forward);

  // A new connection has no stored record to take these from, so they start empty and off.
  const auto fresh = Valid().build();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->conn.jump, "");
  EXPECT_TRUE(fresh->conn.forwards.empty());
  EXPECT_FALSE(fresh->conn.forward_only || fresh->conn.agent_forward);
}

TEST_F(FormTest, EditKeepsIdentityAndReferencesUnlessSecretsAreTyped) {
  const model::Connection c = Stored();
  {
    formModel f = newFormModel(c);
    // The agent kind uses neither secret, yet both references stay. Dropping them would lose the
    // link to the stored secrets as soon as the kind was changed.
    Choose(f, "agent");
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
    // Starting without references shows when they come into being: an untouched build has none, a
    // typed password adds the id as its reference, and the passphrase gets its own when it is
    // typed in turn. Building changes nothing in the form, so it can be repeated after each step.
    model::Connection bare = c;
    bare.Auth.PasswordRef.clear();
    bare.Auth.KeyPassphraseRef.clear();
    formModel f = newFormModel(bare);
    const auto untouched = f.build();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->conn.Auth.PasswordRef, "");
    EXPECT_EQ(untouched->conn.Auth.KeyPassphraseRef, "");
    Fill(f, Row::kRowPassword, "s3cret");
    auto built = f.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->password, "s3cret");
    EXPECT_EQ(built->conn.Auth.PasswordRef, c.ID);
    EXPECT_EQ(built->conn.Auth.KeyPassphraseRef, "");
    Fill(f, Row::kRowKeyPass, "phrase");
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
  const auto shown = Lines(f.View());
  // An error adds two lines to the usual 14: its own and an empty one. It stands between the rows
  // and the key hints.
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown[12], "");
  EXPECT_EQ(shown[13], Styled(kError, " 错误: 名称不能为空"));
  EXPECT_EQ(shown[14], "");
  EXPECT_EQ(shown[15], kHints);

  // Five moves lead from the name to the kind row. Neither they nor the keys pressed on the kind
  // row reach a text input, so the error stays. The ↑ after that only moves to the user row.
  f.Update(KeyPress(KeyType::kTab));
  f.Update(KeyPress(KeyType::kDown));
  f.Update(KeyPress(KeyType::kTab));
  f.Update(KeyPress(KeyType::kTab));
  f.Update(KeyPress(KeyType::kTab));
  ASSERT_EQ(f.focus(), Row::kRowAuth);
  f.Update(KeyPress(KeyType::kRight));
  f.Update(KeyPress(KeyType::kLeft));
  f.Update(Key::Rune('q'));
  f.Update(KeyPress(KeyType::kUp));
  EXPECT_EQ(f.err(), "名称不能为空");

  // Any key that reaches a text input removes it, even on a row that is not at fault.
  f.Update(KeyPress(KeyType::kHome));
  EXPECT_EQ(f.err(), "");
  EXPECT_EQ(Lines(f.View()).size(), 14u);
  f.Update(Key::Ctrl('s'));
  EXPECT_EQ(f.err(), "名称不能为空");
  // From the user row back to row 0, the name.
  f.moveFocus(-Row::kRowUser);
  Type(f, "n");
  EXPECT_EQ(f.err(), "");
  f.Update(Key::Ctrl('s'));
  // Each submit checks afresh, so with the name corrected the next fault in the order is reported.
  EXPECT_EQ(f.err(), "主机不能为空");
}

TEST_F(FormTest, SuccessfulSubmitKeepsAnEarlierError) {
  formModel f = Valid();
  // The key path is still empty, so the first submit fails. The focus stays on the kind row, where
  // ← then goes from the key back to the password.
  Choose(f, "key");
  EXPECT_FALSE(f.Update(Key::Ctrl('s')));
  EXPECT_EQ(f.err(), "使用私钥认证时私钥路径不能为空");
  // Choosing another kind touches no text input, so the error stays through the save.
  f.Update(KeyPress(KeyType::kLeft));
  const auto save = Yielded<saveConnMsg>(f.Update(Key::Ctrl('s')));
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Auth.Type, "password");
  EXPECT_EQ(f.err(), "使用私钥认证时私钥路径不能为空");
}

TEST_F(FormTest, UnusedRowsAreMarkedForTheChosenKind) {
  struct Case {
    std::string kind;
    bool password, key_path, keyPass;
  };
  // True means that the row is marked as unused. The password kind uses one row, the key kind the
  // other two, key+password all three and the agent none.
  const std::vector<Case> cases = {
      {"password", false, true, true},
      {"key", true, false, false},
      {"key+password", false, false, false},
      {"agent", true, true, true},
  };
  for (const auto& c : cases) {
    formModel f = Valid();
    Choose(f, c.kind);
    const auto marked = [&](int row) {
      const std::string l = Line(f, row);
      return l.size() >= kUnused.size() && l.ends_with(kUnused);
    };
    for (int row : {Row::kRowPassword, Row::kRowKeyPath, Row::kRowKeyPass}) {
      // The difference between the two rows is the exact step, backward or forward.
      f.moveFocus(row - f.focus());  // the note stays while the row has the focus
      EXPECT_EQ(marked(Row::kRowPassword), c.password) << c.kind;
      EXPECT_EQ(marked(Row::kRowKeyPath), c.key_path) << c.kind;
      EXPECT_EQ(marked(Row::kRowKeyPass), c.keyPass) << c.kind;
    }
    // Rows that every kind uses must stay unmarked. The kind row itself, 5, is not looked at here.
    for (int row : {0, 1, 2, 3, 4, 9}) EXPECT_FALSE(marked(row)) << c.kind << " row " << row;
  }
}

TEST_F(FormTest, SwitchHintOnlyOnTheFocusedAuthRow) {
  formModel f = newFormModel(std::nullopt);
  // The ← and → keys change the kind just while its row is focused, so the hint must go when the
  // focus moves on.
  const std::string hint = Styled(kDim, "   ←/→ 切换");
  f.moveFocus(Row::kRowAuth);
  EXPECT_EQ(Line(f, Row::kRowAuth), Styled(kFocus, "▸ ") + Styled(kLabel, "认证方式    ") +
                                        Styled(kSelected, " 密码 ") + " " + Styled(kDim, " 私钥 ") +
                                        " " + Styled(kDim, " 私钥+密码 ") + " " +
                                        Styled(kDim, " agent ") + hint);
  f.moveFocus(+1);
  EXPECT_FALSE(Line(f, Row::kRowAuth).ends_with(hint));
  EXPECT_EQ(Line(f, Row::kRowPassword), Styled(kFocus, "▸ ") + Styled(kLabel, "密码        ") +
                                            "> " + Styled(kCursor, "留") +
                                            Styled(kPlaceholder, "空则不保存,连接时手动输入"));
}

TEST_F(FormTest, SecretRowsEchoBullets) {
  formModel f = Valid();
  // Bullets are counted by cells, not by characters: "a" takes one, "密" two and the space one,
  // which makes four. The focus is moved away first so that no cursor is drawn in the row, and the
  // value itself must stay readable to the form.
  Fill(f, Row::kRowPassword, "a密 ");
  f.moveFocus(+1);
  EXPECT_EQ(Line(f, Row::kRowPassword), "  " + Styled(kLabel, "密码        ") + "> ••••");
  EXPECT_EQ(f.input(Row::kRowPassword).Value(), "a密 ");
}

TEST_F(FormTest, OtherMessagesChangeNothing) {
  formModel f = Valid();
  f.submit();
  const std::string before = f.View();
  EXPECT_FALSE(f.Update(tui::Mouse{3, 4, tui::MouseAction::kPress, tui::MouseButton::kLeft}));
  EXPECT_FALSE(f.Update(tui::WindowSize{100, 40}));
  // A message that the form itself gives off must do nothing when it comes back in.
  EXPECT_FALSE(f.Update(tui::MakeMsg(cancelFormMsg{})));
  EXPECT_EQ(f.View(), before);
}

TEST_F(FormTest, SaveCarriesTheSubmittedCopy) {
  formModel f = Valid();
  Fill(f, Row::kRowPassword, "first");
  // The command is kept and its message read after further typing. It must hold the values from
  // the moment of the key press, so the record and its secrets cannot change on the way to being
  // saved.
  const tui::Cmd cmd = f.Update(Key::Ctrl('s'));
  Fill(f, Row::kRowPassword, "second");
  Fill(f, Row::kRowName, "other");
  const auto save = Yielded<saveConnMsg>(cmd);
  ASSERT_TRUE(save);
  EXPECT_EQ(save->conn.Name, "web");
  EXPECT_EQ(save->password, "first");
  EXPECT_EQ(save->keyPass, "");
}

TEST_F(FormTest, WipeSecretsEmptiesOnlyTheSecretRows) {
  formModel f = Valid();
  Fill(f, Row::kRowPassword, "pw");
  Fill(f, Row::kRowKeyPass, "kp");
  Fill(f, Row::kRowNote, "note");
  f.WipeSecrets();
  EXPECT_EQ(f.input(Row::kRowPassword).Value(), "");
  EXPECT_EQ(f.input(Row::kRowKeyPass).Value(), "");
  EXPECT_EQ(f.input(Row::kRowNote).Value(), "note");
  EXPECT_EQ(f.input(Row::kRowName).Value(), "web");
  const auto built = f.build();
  ASSERT_TRUE(built);
  // With the input emptied, the form looks as if no password had been typed, so a new connection
  // gets no reference. What is to be saved must therefore be built before the secrets are wiped.
  EXPECT_EQ(built->conn.Auth.PasswordRef, "");
}

}  // namespace
}  // namespace vesk::ui
