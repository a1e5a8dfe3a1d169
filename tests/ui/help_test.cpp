/*
 * Checks the help overlay by sending keys and messages to the app and reading the screen it draws.
 * The first test walks from screen to screen, and its steps rely on the state that earlier steps
 * left behind. Two more cover the question mark key on the list and a small terminal. The last
 * compares the README and the manual page with the table of keys the help screens are built from,
 * so a changed key must be changed there too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_fixture.hpp"
#include "screen_keys.hpp"
#include "tui/text.hpp"

namespace vesk::ui::test {
namespace {

using tui::Key;
using tui::KeyType;

class HelpTest : public AppTest {
 protected:
  // Opens the help with `key` on the screen shown now and returns its title line.
  std::string Title(const Key& key) {
    // The help is still open on return, so the caller must send one more key before the screen
    // below takes input again. Closing the help uses up that key.
    Send(key);
    EXPECT_TRUE(app_->HelpShown());
    return Lines(app_->View()).at(0);
  }
};

TEST_F(HelpTest, F1OnEveryScreenShowsThatScreensKeysAndAnyKeyCloses) {
  // The delete step further down needs this one connection: it takes Connections[0] and then
  // expects a size of 1.
  Start({Conn("web", "g")});
  Send(tui::WindowSize{80, 24});
  const Key f1 = KeyPress(KeyType::kF1);
  EXPECT_NE(Title(f1).find("连接列表"), std::string::npos);
  Send(Key::Rune(U'x'));
  EXPECT_FALSE(app_->HelpShown());
  EXPECT_EQ(app_->CurrentView(), view::viewList);

  Send(Key::Rune(U'/'));
  EXPECT_NE(Title(f1).find("过滤"), std::string::npos);
  Send(KeyPress(KeyType::kEsc));  // closes the help, not the filter
  EXPECT_TRUE(app_->list().filtering());
  Send(KeyPress(KeyType::kEsc));

  Send(newConnMsg{});
  EXPECT_NE(Title(f1).find("连接表单"), std::string::npos);
  const std::string form_help = app_->View();
  EXPECT_NE(form_help.find("Ctrl+O"), std::string::npos);
  Send(KeyPress(KeyType::kEnter));  // closes only
  EXPECT_EQ(app_->CurrentView(), view::viewForm);
  EXPECT_EQ(app_->form().focus(), 0);
  Send(Key::Ctrl('o'));
  EXPECT_NE(Title(f1).find("高级设置"), std::string::npos);
  Send(Key::Rune(U'q'));
  Send(KeyPress(KeyType::kEsc));
  Send(KeyPress(KeyType::kEsc));
  Settle(Send(cancelFormMsg{}));

  Send(deleteConnMsg{app_->cfg()->Connections[0]});
  EXPECT_NE(Title(f1).find("删除连接"), std::string::npos);
  Send(Key::Rune(U'y'));  // closes the help; deletes nothing
  EXPECT_EQ(app_->CurrentView(), view::viewConfirm);
  EXPECT_EQ(app_->cfg()->Connections.size(), 1u);
  Send(confirmDeleteMsg{{}, false});

  Send(newQuickMsg{});
  EXPECT_NE(Title(f1).find("快速连接"), std::string::npos);
  Send(Key::Rune(U'x'));
  EXPECT_EQ(app_->quick().input().Value(), "");

  Send(cancelQuickMsg{});
  Send(ImportLoadedMsg{});  // no import screen open: nothing happens
  EXPECT_FALSE(app_->Import());
  Send(NewImportMsg{});
  EXPECT_NE(Title(f1).find("导入连接"), std::string::npos);
  Send(KeyPress(KeyType::kEsc));  // closes the help, not the import screen
  EXPECT_TRUE(app_->Import());
  Send(ImportCancelMsg{});

  saveConnMsg save;
  save.conn = Conn("new", "g");
  save.password = "pw";
  Send(save);
  // Saving with a password leads to the unlock view. The checks below mean something only there,
  // so the test stops if it is not reached.
  ASSERT_EQ(app_->CurrentView(), view::viewUnlock);
  EXPECT_NE(Title(f1).find("主密码"), std::string::npos);
  Send(KeyPress(KeyType::kEnter));  // closes the help; submits nothing
  EXPECT_EQ(app_->CurrentView(), view::viewUnlock);
  EXPECT_FALSE(app_->Busy());
}

TEST_F(HelpTest, QuestionMarkOnTheListButNotWhileTypingAFilter) {
  Start({Conn("web", "g")});
  EXPECT_NE(Title(Key::Rune(U'?')).find("连接列表"), std::string::npos);
  const std::string help = app_->View();
  for (const char* key : {"PgUp", "Home", "滚轮", "i", "?", "Ctrl+C"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
  Send(Key::Rune(U'?'));
  EXPECT_FALSE(app_->HelpShown());
  Send(Key::Rune(U'/'));
  Send(Key::Rune(U'?'));
  EXPECT_FALSE(app_->HelpShown());
  EXPECT_EQ(app_->list().filter(), "?");
}

TEST_F(HelpTest, FitsA40By10Terminal) {
  Start({});
  Send(tui::WindowSize{40, 10});
  for (const auto& screen : AllScreenKeys()) {
    HelpScreen help(screen);
    std::string view = help.View(40, 10);
    std::vector<std::string> lines = Lines(view);
    EXPECT_LE(lines.size(), 10u) << screen.screen;
    // Width is measured in columns, since a Chinese character takes three bytes in UTF-8 but two
    // columns on a terminal.
    for (const std::string& line : lines) EXPECT_LE(tui::DisplayWidth(line), 40) << line;
    // The wheel reaches every key.
    std::string seen = view;
    // The view is appended after each wheel step, so a key counts as reached if it showed in any
    // of the 21 views, the unscrolled one included.
    for (int i = 0; i < 20; ++i) {
      help.Update(tui::Mouse{0, 0, tui::MouseAction::kPress, tui::MouseButton::kWheelDown});
      seen += help.View(40, 10);
    }
    for (const HelpKey& k : screen.keys) {
      EXPECT_NE(seen.find(std::string(k.keys)), std::string::npos) << k.keys;
    }
  }
  Send(KeyPress(KeyType::kF1));
  EXPECT_LE(Lines(app_->View()).size(), 10u);
}

// The README and the manual page list the keys the help screen shows.
TEST(HelpDocs, ReadmeAndManualListEveryKey) {
  const auto read = [](const char* doc) {
    // A file that cannot be opened gives empty text, so the checks below then fail for each key.
    std::ifstream in(std::string(VESK_SOURCE_DIR) + doc);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string readme = read("/README.md");
  const std::string manual = read("/packaging/vesk.1");
  for (const auto& screen : AllScreenKeys()) {
    for (const HelpKey& k : screen.keys) {
      const std::string keys(k.keys);
      const std::string action(k.action);
      // The match is exact: keys K with action A need "| K | A |" with single blanks, so padding
      // the table columns would fail here.
      EXPECT_NE(readme.find("| " + keys + " | " + action + " |"), std::string::npos)
          << screen.screen << ": " << keys;
      // The keys stand quoted after .B, and the action must fill the rest up to the next line
      // break.
      EXPECT_NE(manual.find(".B \"" + keys + "\"\n" + action + "\n"), std::string::npos)
          << screen.screen << ": " << keys;
    }
  }
}

}  // namespace
}  // namespace vesk::ui::test
