/*
 * Tests the import screen on its own, without the app. Hosts are handed in as a loaded message,
 * keys go in through Update, and results are read from the drawn text, the error text or the
 * message a key yields. Small helpers build the rows and press Enter to read the selection. Rows
 * that are already saved or carry an error must stay out of that selection.
 */
#include "ui/import_screen.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "screen_keys.hpp"
#include "tui/style.hpp"

namespace vesk::ui {
namespace {

using tui::Key;
using tui::KeyType;

ImportRow Row(std::string name, bool saved = false, std::string error = "") {
  ImportRow row;
  row.host.name = name;
  row.host.host = name + ".example";
  row.host.error = std::move(error);
  row.source = "ssh_config";
  row.saved = saved;
  // Only a row that is neither saved nor in error starts checked. This reads row.host.error
  // because the parameter has been moved from by now.
  row.checked = !saved && row.host.error.empty();
  return row;
}

// The order of the rows matters: web, old (saved), broken (error), db. The indices 0 and 3 below
// and the Down presses in the tests depend on it.
ImportScreen Loaded() {
  ImportLoadedMsg loaded;
  loaded.sources = {{"ssh_config", "/home/me/.ssh/config", "", {"已跳过 Match 块(config 第 9 行)"}}};
  loaded.rows = {Row("web"), Row("old", true), Row("broken", false, "跳板机形成循环: a → b → a"),
                 Row("db")};
  loaded.rows[0].host.identity = "~/.ssh/id_web";
  loaded.rows[0].host.not_imported = {"ServerAliveInterval", "Compression"};
  loaded.rows[3].host.jump = std::make_shared<importer::ImportedHost>(Row("bastion").host);
  loaded.rows[3].host.forwards = {"L 8080:localhost:80"};
  ImportScreen screen;
  screen.Loaded(loaded);
  return screen;
}

// The result is empty both when Enter yields no message and when the message holds no rows. The
// key goes to the caller's own screen, so err() can be checked afterwards.
std::vector<std::string> Chosen(ImportScreen& screen) {
  const auto chosen = test::Yielded<ImportChosenMsg>(screen.Update(test::KeyPress(KeyType::kEnter)));
  std::vector<std::string> out;
  if (chosen) {
    for (const auto& row : chosen->rows) out.push_back(row.host.name);
  }
  return out;
}

class ImportScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { tui::SetColorProfile(tui::ColorProfile::kAnsi256); }
};

TEST_F(ImportScreenTest, RowsShowWhatTheyResolveToAndWhatIsNotImported) {
  const ImportScreen screen = Loaded();
  const std::string view = screen.View(120, 0);
  EXPECT_NE(view.find(" 导入连接"), std::string::npos);
  EXPECT_NE(view.find("ssh_config  /home/me/.ssh/config"), std::string::npos);
  EXPECT_NE(view.find("已跳过 Match 块(config 第 9 行)"), std::string::npos);
  EXPECT_NE(view.find("[x] web"), std::string::npos);
  // Row sets neither user nor port, so this expects 22 and leaves open what stands before the @.
  EXPECT_NE(view.find("@web.example:22"), std::string::npos);
  EXPECT_NE(view.find("私钥 ~/.ssh/id_web"), std::string::npos);
  EXPECT_NE(view.find("未导入: ServerAliveInterval, Compression"), std::string::npos);
  EXPECT_NE(view.find("[-] old"), std::string::npos);
  EXPECT_NE(view.find("已存在"), std::string::npos);
  EXPECT_NE(view.find("无法导入: 跳板机形成循环: a → b → a"), std::string::npos);
  EXPECT_NE(view.find("经由 bastion;  转发 L 8080:localhost:80"), std::string::npos);
}

TEST_F(ImportScreenTest, SpaceAndAChooseOnlyRowsThatCanBeImported) {
  ImportScreen screen = Loaded();
  screen.Update(Key::Rune(U' '));  // web off
  EXPECT_EQ(Chosen(screen), std::vector<std::string>{"db"});
  screen.Update(test::KeyPress(KeyType::kDown));
  screen.Update(Key::Rune(U' '));  // "old" is saved already: stays off
  screen.Update(test::KeyPress(KeyType::kDown));
  screen.Update(Key::Rune(U' '));  // "broken" cannot be imported
  EXPECT_EQ(Chosen(screen), std::vector<std::string>{"db"});
  screen.Update(Key::Rune(U'a'));  // one is off: all on
  EXPECT_EQ(Chosen(screen), (std::vector<std::string>{"web", "db"}));
  screen.Update(Key::Rune(U'a'));  // all on: all off
  EXPECT_TRUE(Chosen(screen).empty());
  EXPECT_EQ(screen.err(), "没有选中的连接");
  EXPECT_TRUE(test::Yielded<ImportCancelMsg>(screen.Update(test::KeyPress(KeyType::kEsc))));
}

TEST_F(ImportScreenTest, ACursorRowStaysInSightOnASmallTerminal) {
  ImportLoadedMsg loaded;
  loaded.sources = {{"ssh_config", "/c", "", {}}};
  for (int i = 0; i < 30; ++i) loaded.rows.push_back(Row("h" + std::to_string(i)));
  ImportScreen screen;
  screen.Loaded(loaded);
  // Update is given no height, so the screen must learn it before the keys arrive. View gets the
  // same 10.
  screen.SetHeight(10);
  screen.Update(test::KeyPress(KeyType::kEnd));
  std::string view = screen.View(40, 10);
  EXPECT_LE(std::count(view.begin(), view.end(), '\n') + 1, 10);
  EXPECT_NE(view.find("h29"), std::string::npos);
  screen.Update(test::KeyPress(KeyType::kPgUp));
  screen.Update(test::KeyPress(KeyType::kHome));
  view = screen.View(40, 10);
  // The blank after h0 ties the match to the name, since the host h0.example contains h0 as well.
  EXPECT_NE(view.find("h0 "), std::string::npos);
  EXPECT_EQ(view.find("h29"), std::string::npos);
}

}  // namespace
}  // namespace vesk::ui
