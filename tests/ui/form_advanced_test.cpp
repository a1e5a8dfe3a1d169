/*
 * Drives the connection form's advanced page, where a jump host, forwards, tunnel-only use and
 * agent forwarding are set, through key presses alone. A table takes a saved connection and a key
 * sequence and compares the record in the resulting save message, or the error shown in its place.
 * Separate tests cover which jump hosts are offered, loops, going back to the main rows, and an
 * unchanged record writing the same bytes to disk. Each form gets the saved connections through
 * SetSaved before its first key, because both the jump choices and the loop check depend on them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen_keys.hpp"
#include "store/store.hpp"
#include "support/temp_home.hpp"
#include "tui/style.hpp"
#include "base/files.hpp"
#include "ui/form.hpp"

namespace vesk::ui {
namespace {

using tui::Key;
using tui::KeyType;
using Keys = std::vector<Key>;

// `jump` holds the id of another connection, not its name. The agent kind needs neither a key path
// nor a secret, so these records pass the form's other checks. The host is made from the name,
// "tunnel" giving "tunnel.example", which the address filter case relies on.
model::Connection Saved(std::string id, std::string name, std::string jump = "") {
  model::Connection c;
  c.ID = std::move(id);
  c.Name = std::move(name);
  c.Group = "g";
  c.Host = c.Name + ".example";
  c.Port = 22;
  c.Username = "ops";
  c.Auth.Type = "agent";
  c.jump = std::move(jump);
  return c;
}

// One key per code point, so "无" is a single key press although it takes three bytes.
Keys Text(std::string_view text) {
  Keys out;
  for (char32_t r : tui::DecodeUtf8(text)) out.push_back(Key::Rune(r));
  return out;
}
Keys Join(std::initializer_list<Keys> parts) {
  Keys out;
  for (const Keys& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Ctrl+O both opens the page and leaves it, so kOpen appears a second time in sequences that go
// back.
const Keys kOpen = {Key::Ctrl('o')};
const Keys kSave = {Key::Ctrl('s')};
const Keys kAdd = {Key::Ctrl('n')};
const Keys kRemove = {Key::Ctrl('x')};
const Keys kRight = {test::KeyPress(KeyType::kRight)};
const Keys kLeft = {test::KeyPress(KeyType::kLeft)};
const Keys kDown = {test::KeyPress(KeyType::kDown)};
const Keys kEsc = {test::KeyPress(KeyType::kEsc)};
const Keys kSpace = Text(" ");

// Rows fill this by position, so the order of the members matters. The defaults describe a plain
// record, which lets a row stop after the last member it cares about.
struct Case {
  const char* what;
  std::string edit;  // the saved connection the form edits
  Keys keys;
  // What the saved record carries, or the error on the page's line.
  std::string jump = "";
  std::vector<std::string> forwards = {};
  bool forward_only = false;
  bool agent_forward = false;
  // When this is set the row expects no save at all, and the members above are not compared.
  std::string error = "";
};

// bastion (a), inner (b) through bastion, db (c) plain, tunnel (d) with everything set.
std::shared_ptr<store::Config> Fixture() {
  auto cfg = std::make_shared<store::Config>();
  cfg->Connections = {Saved("a", "bastion"), Saved("b", "inner", "a"), Saved("c", "db")};
  model::Connection d = Saved("d", "tunnel", "a");
  d.forwards = {"L 5432:db:5432", "D 1080"};
  d.forward_only = true;
  d.agent_forward = true;
  cfg->Connections.push_back(d);
  return cfg;
}

class AdvancedPageTable : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }
};

TEST_P(AdvancedPageTable, KeysAndTheRecordSaved) {
  const Case& c = GetParam();
  const auto cfg = Fixture();
  // The id must be one from the fixture, because the result of Find is used as an index without a
  // check.
  formModel form = newFormModel(cfg->Connections[static_cast<size_t>(cfg->Find(c.edit))]);
  form.SetSaved(cfg);
  std::optional<saveConnMsg> saved;
  // Each key's command is looked at, not just the last one's, so a save given off early in a
  // sequence would be caught in the rows that expect a refusal.
  for (const Key& key : c.keys) {
    if (auto got = test::Yielded<saveConnMsg>(form.Update(key))) saved = got;
  }
  // The error must be kept by the form and also be visible on the screen. There is no record to
  // compare afterwards, so the row ends here.
  if (!c.error.empty()) {
    EXPECT_FALSE(saved) << c.what;
    EXPECT_EQ(form.err(), c.error) << c.what;
    EXPECT_NE(form.View().find(c.error), std::string::npos) << c.what;
    return;
  }
  ASSERT_TRUE(saved) << c.what << ": " << form.err();
  EXPECT_EQ(saved->conn.jump, c.jump) << c.what;
  EXPECT_EQ(saved->conn.forwards, c.forwards) << c.what;
  EXPECT_EQ(saved->conn.forward_only, c.forward_only) << c.what;
  EXPECT_EQ(saved->conn.agent_forward, c.agent_forward) << c.what;
}

// The choices for "c" are none, a, b and d, so → from none gives a and ← wraps round to d. Typing
// filters and takes the first match: "n" leaves a, b and d with a chosen, and → then moves to b.
// The third Ctrl+N in the forwards row leaves an empty line, which the save drops. Below the
// forwards come tunnel-only and then agent forwarding, one ↓ apart. Typing "无" picks the entry for
// no jump host.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AdvancedPageTable,
    ::testing::Values(
        Case{"untouched, a plain record stays plain", "c", kSave},
        Case{"opened and left, still plain", "c", Join({kOpen, kEsc, kSave})},
        Case{"→ chooses the first saved connection", "c", Join({kOpen, kRight, kSave}), "a"},
        Case{"← from 无 wraps to the last one offered", "c", Join({kOpen, kLeft, kSave}), "d"},
        Case{"typing narrows the choice", "c", Join({kOpen, Text("inner"), kSave}), "b"},
        Case{"typing is case-blind and matches the address", "c",
             Join({kOpen, Text("TUNNEL.EX"), kSave}), "d"},
        Case{"→ moves within what the filter leaves", "c",
             Join({kOpen, Text("n"), kRight, kSave}), "b"},  // bastion, inner, tunnel
        Case{"Ctrl+O back, the choice kept, saved from the ten rows", "c",
             Join({kOpen, kRight, kOpen, kSave}), "a"},
        Case{"forwards added in order; an empty row is dropped", "c",
             Join({kOpen, kDown, kAdd, Text("L 8080:localhost:80"), kAdd, Text("D 1080"), kAdd,
                   kSave}),
             "", {"L 8080:localhost:80", "D 1080"}},
        Case{"tunnel-only and agent forwarding toggled", "c",
             Join({kOpen, kDown, kAdd, Text("D 1080"), kDown, kSpace, kDown, kRight, kSave}), "",
             {"D 1080"}, true, true},
        Case{"a record with every member keeps them", "d", kSave, "a",
             {"L 5432:db:5432", "D 1080"}, true, true},
        Case{"removing a forward and choosing 无", "d",
             Join({kOpen, Text("无"), kDown, kRemove, kSave}), "", {"D 1080"}, true, true},
        Case{"a bad forward is refused on the page", "c",
             Join({kOpen, kDown, kAdd, Text("L 0:h:1"), kSave}), "", {}, false, false,
             "转发设置 \"L 0:h:1\" 有误: 端口必须是 1-65535 的数字: 0"},
        Case{"tunnel-only needs a forward", "c", Join({kOpen, kDown, kSpace, kSave}), "", {}, false,
             false, "仅转发的连接至少要有一条转发"}));

// An empty string stands for no jump host. Offering inner to bastion would allow bastion → inner →
// bastion, and tunnel would do the same, which leaves db.
TEST(AdvancedPage, NeitherItselfNorALoopIsOffered) {
  const auto cfg = Fixture();
  formModel form = newFormModel(cfg->Connections[0]);  // bastion: inner and tunnel go through it
  form.SetSaved(cfg);
  EXPECT_EQ(form.AdvancedState().Offered(), (std::vector<std::string>{"", "c"}));
  // A new connection has an id that no saved one refers to, so none of the four can close a loop.
  formModel fresh = newFormModel(std::nullopt);
  fresh.SetSaved(cfg);
  EXPECT_EQ(fresh.AdvancedState().Offered(), (std::vector<std::string>{"", "a", "b", "c", "d"}));
}

// The choice list cannot prevent a loop that was there when the form opened, so saving has to
// check again, even with nothing edited. The message follows the jumps from the edited record and
// shows names, not ids.
TEST(AdvancedPage, ALoopAlreadyInTheFileIsRefused) {
  auto cfg = std::make_shared<store::Config>();
  cfg->Connections = {Saved("a", "one", "b"), Saved("b", "two", "a")};
  formModel form = newFormModel(cfg->Connections[0]);
  form.SetSaved(cfg);
  EXPECT_FALSE(test::Yielded<saveConnMsg>(form.Update(Key::Ctrl('s'))));
  EXPECT_EQ(form.err(), "跳板机形成循环: one → two → one");
}

// Esc on this page goes back and does not cancel the form. The name typed before, the focus on its
// row and the jump choice must all survive leaving and reopening.
TEST(AdvancedPage, EscAndCtrlOGoBackWithEverythingTyped) {
  const auto cfg = Fixture();
  formModel form = newFormModel(cfg->Connections[2]);
  form.SetSaved(cfg);
  test::Type(form, "x");  // on the name row
  form.Update(Key::Ctrl('o'));
  ASSERT_TRUE(form.Advanced());
  EXPECT_NE(form.View().find("高级设置"), std::string::npos);
  form.Update(test::KeyPress(KeyType::kRight));
  form.Update(test::KeyPress(KeyType::kEsc));
  EXPECT_FALSE(form.Advanced());
  EXPECT_EQ(form.input(formModel::kRowName).Value(), "dbx");
  EXPECT_TRUE(form.input(formModel::kRowName).Focused());
  form.Update(Key::Ctrl('o'));
  EXPECT_EQ(form.AdvancedState().JumpChoice(), "a");
}

// The advanced members must not start to appear in a file that had none just because the page was
// opened. The angle brackets in the note have to keep their spelling as well, since the comparison
// is of bytes.
TEST(AdvancedPage, AFileWithoutTheMembersIsSavedByteForByte) {
  vesk::test::TempDir dir;
  const std::string path = dir.Path() + "/config.json";
  store::Store st(path);
  store::Config cfg;
  model::Connection c = Saved("0123456789abcdef01234567", "web");
  c.Note = "<note>";
  c.Auth = {"key", "~/.ssh/id", "", ""};
  cfg.Connections = {c};
  ASSERT_TRUE(st.Save(cfg));
  // The reference text is written by the same store, so any difference later comes from the trip
  // through the form and not from formatting.
  const auto before = ReadFile(path);
  ASSERT_TRUE(before);

  auto loaded = st.Load();
  ASSERT_TRUE(loaded);
  const auto shared = std::make_shared<store::Config>(*loaded);
  formModel form = newFormModel(loaded->Connections[0]);
  form.SetSaved(shared);
  form.Update(Key::Ctrl('o'));  // looked at, nothing changed
  form.Update(Key::Ctrl('o'));
  const auto save = test::Yielded<saveConnMsg>(form.Update(Key::Ctrl('s')));
  ASSERT_TRUE(save);
  // Takes the same path as a real edit: the form's record is put into the loaded settings by
  // Upsert and written. Equal bytes also show that it replaced the old entry and was not added
  // beside it.
  ASSERT_TRUE(st.Update(*loaded, [&](store::Config& latest) { latest.Upsert(save->conn); }));
  const auto after = ReadFile(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
}

}  // namespace
}  // namespace vesk::ui
