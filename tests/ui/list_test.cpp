#include "ui/list.hpp"

#include <gtest/gtest.h>

#include "screen_keys.hpp"
#include "support/connections.hpp"
#include "tui/style.hpp"
#include "tui/text.hpp"
#include "ui/messages.hpp"
#include "ui/styles.hpp"

namespace vesk::ui {
namespace {

using tui::Key;
using tui::KeyType;
using tui::Mouse;
using tui::MouseAction;
using tui::MouseButton;

using test::kDim;
using test::kReset;
using test::kSelected;
using test::kTitle;
using test::Yielded;

const std::string kGroup = "\x1b[1;38;5;214m";
const std::string kHover = "\x1b[4;38;5;39m";

model::Connection Conn(std::string name, std::string group, std::string host, int port,
                       std::string user, std::string auth, std::string note = "") {
  return vesk::test::MakeConnection("id-" + name, name, std::move(group), std::move(host), port,
                                    std::move(user), std::move(auth), std::move(note));
}

Mouse Motion(int y) {
  return Mouse{0, y, MouseAction::kMotion, MouseButton::kNone};
}
Mouse LeftRelease(int y) {
  return Mouse{3, y, MouseAction::kRelease, MouseButton::kLeft};
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tui::SetColorProfile(tui::ColorProfile::kAnsi256);
    cfg_->Connections = {
        Conn("web-01", "生产环境", "10.0.0.1", 22, "root", "password", "主站"),
        Conn("db-01", "测试", "db.local", 2222, "admin", "key"),
        Conn("web-02", "生产环境", "10.0.0.2", 22, "root", "agent"),
        Conn("杂项", "", "h", 22, "u", "key+password"),
    };
    cfg_->Connections[0].LastConnectedAt = *model::ParseRFC3339("2026-01-02T23:30:00-05:00");
    list_.rebuild();
  }

  tui::Cmd Press(std::string_view text) {
    tui::Cmd last;
    for (char32_t r : tui::DecodeUtf8(text)) last = list_.Update(Key::Rune(r));
    return last;
  }
  tui::Cmd Press(KeyType type) { return list_.Update(Key::Of(type)); }

  // The rows as "H:group" and connection names, for compact comparisons.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& item : list_.items()) {
      out.push_back(item.isHeader ? "H:" + item.group : cfg_->Connections[item.connIdx].Name);
    }
    return out;
  }

  std::shared_ptr<store::Config> cfg_ = std::make_shared<store::Config>();
  listModel list_ = newListModel(cfg_);
};

using Rows = std::vector<std::string>;

TEST_F(ListTest, GroupsInOrderOfFirstAppearance) {
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "db-01", "H:", "杂项"}));
  EXPECT_EQ(list_.cursor(), 0);
  EXPECT_EQ(list_.hoverRow(), -1);
}

TEST_F(ListTest, DrawsHeadersAndRowsExactly) {
  Press(KeyType::kDown);           // cursor on web-01
  list_.Update(Mouse(Motion(6)));  // pointer over db-01 (row 4 on screen line 6)
  const std::string web01 =
      "   web-01         root@10.0.0.1:22           密码         01-02 23:30   主站";
  const std::string want =
      kTitle + " vesk" + kReset + kDim + "  4 个连接" + kReset + "\n\n" +  //
      kGroup + " ▾ 生产环境 (2)" + kReset + "\n" +                         //
      kSelected + padRight(web01, 90) + kReset + "\n" +                    //
      "   web-02         root@10.0.0.2:22           agent                    \n" + kGroup +
      " ▾ 测试 (1)" + kReset + "\n" +  //
      kHover +
      padRight("   db-01          admin@db.local:2222        私钥                       ", 90) +
      kReset + "\n" +                       //
      kGroup + " ▾  (1)" + kReset + "\n" +  // an empty group name
      "   杂项             u@h:22                     私钥+密码                    \n";
  EXPECT_EQ(list_.View(90), want);
}

TEST_F(ListTest, EmptyListMessages) {
  cfg_->Connections.clear();
  list_.rebuild();
  EXPECT_EQ(list_.View(80), kTitle + " vesk" + kReset + kDim + "  0 个连接" + kReset + "\n\n" +
                                kDim + "  暂无连接，按 a 新增" + kReset + "\n");
  // Blanks only: grouped mode, but the raw filter is not empty.
  Press("/");
  Press("  ");
  EXPECT_NE(list_.View(80).find("  没有匹配的连接"), std::string::npos);
}

TEST_F(ListTest, NavigationWrapsAround) {
  Press(KeyType::kUp);
  EXPECT_EQ(list_.cursor(), 6);
  Press(KeyType::kDown);
  EXPECT_EQ(list_.cursor(), 0);
  Press("jjk");
  EXPECT_EQ(list_.cursor(), 1);
}

TEST_F(ListTest, FoldingKeepsCursorAndSurvivesReload) {
  Press("jjj");  // the 测试 header
  Press(KeyType::kEnter);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
  EXPECT_EQ(list_.cursor(), 3);
  EXPECT_NE(list_.View(80).find(" ▸ 测试 (1)"), std::string::npos);

  // Space on a connection row does nothing; on a header it folds.
  Press("k");
  EXPECT_FALSE(Press(" "));
  Press(KeyType::kUp);
  Press(KeyType::kUp);
  Press(" ");
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "H:测试", "H:", "杂项"}));

  auto reloaded = std::make_shared<store::Config>(*cfg_);
  list_.SetConfig(reloaded);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "H:测试", "H:", "杂项"}));
  Press(KeyType::kEnter);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
}

TEST_F(ListTest, KeysEmitTheShellsMessagesWithCopies) {
  Press("j");  // web-01
  auto connect = Yielded<connectMsg>(Press(KeyType::kEnter));
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->conn, cfg_->Connections[0]);
  cfg_->Connections[0].Name = "changed later";
  EXPECT_EQ(connect->conn.Name, "web-01");

  EXPECT_EQ(Yielded<editConnMsg>(Press("e"))->conn.ID, "id-web-01");
  EXPECT_EQ(Yielded<deleteConnMsg>(Press("d"))->conn.ID, "id-web-01");
  EXPECT_TRUE(Yielded<newConnMsg>(Press("a")));
  EXPECT_TRUE(Yielded<newQuickMsg>(Press("c")));
  EXPECT_TRUE(Press("q").IsQuit());
  EXPECT_TRUE(list_.Update(Key::Ctrl('c')).IsQuit());
  EXPECT_FALSE(Press("x"));
  EXPECT_FALSE(Press("r"));

  Press("k");  // a header: e and d do nothing
  EXPECT_FALSE(Press("e"));
  EXPECT_FALSE(Press("d"));
}

TEST_F(ListTest, FilterMatchesAcrossFieldsIgnoringCase) {
  struct Case {
    const char* query;
    Rows want;
  } cases[] = {
      {"WEB", {"web-01", "web-02"}},
      {"1 10.0", {"web-01"}},  // the name's last letter, a blank, the host's start
      {"ADMIN 测试", {"db-01"}},
      {"主站", {"web-01"}},
      {"  db  ", {"db-01"}},  // trimmed
      {"\u3000db\u3000", {"db-01"}},  // an input method's ideographic space too
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    Press("/");
    Press(c.query);
    Press(KeyType::kEnter);
    EXPECT_EQ(Shown(), c.want) << c.query;
    EXPECT_FALSE(list_.filtering());
    Press("/");
    Press(KeyType::kEsc);
    EXPECT_EQ(list_.filter(), "");
  }
}

TEST_F(ListTest, FilterSeesTheConfigurationAfterRebuild) {
  Press("/");
  Press("web");
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-02"}));
  cfg_->Connections[1].Name = "web-03";  // db-01 renamed, as after an edit
  list_.rebuild();
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-03", "web-02"}));
  Press(KeyType::kBackspace);
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-03", "web-02"}));
}

TEST_F(ListTest, FilterLowersUnicodeLetters) {
  cfg_->Connections.push_back(Conn("ÄRGER", "Ω组", "h", 22, "u", "agent"));
  list_.rebuild();
  Press("/");
  Press("äRgΩ");
  EXPECT_EQ(Shown(), Rows{});
  Press(KeyType::kBackspace);  // the last letter goes from the lowered filter too
  EXPECT_EQ(Shown(), (Rows{"ÄRGER"}));
  Press(KeyType::kEsc);
  Press("/");
  Press("ω");
  EXPECT_EQ(Shown(), (Rows{"ÄRGER"}));
}

TEST_F(ListTest, FilterTypingTakesKeysByType) {
  Press("/");
  EXPECT_TRUE(list_.filtering());
  EXPECT_FALSE(Press("q"));  // typed, no quit
  EXPECT_FALSE(list_.Update(Key::Ctrl('c')));
  EXPECT_FALSE(Press(KeyType::kUp));
  EXPECT_EQ(list_.filter(), "q");
  Press(KeyType::kBackspace);
  Press(KeyType::kBackspace);  // nothing left to remove
  EXPECT_EQ(list_.filter(), "");
  Press("生产");
  Press(KeyType::kBackspace);  // one whole character
  EXPECT_EQ(list_.filter(), "生");
  list_.Update(Key::Rune(U'x', true));  // alt+x types x
  list_.Update(Key::Paste(U" 环"));
  EXPECT_EQ(list_.filter(), "生x 环");
  // Mouse events are ignored while typing.
  list_.Update(Mouse(LeftRelease(2)));
  EXPECT_EQ(list_.cursor(), 0);
  Press(KeyType::kEnter);
  EXPECT_EQ(list_.filter(), "生x 环");
  EXPECT_FALSE(list_.filtering());
  // "/" again keeps the text and appends.
  Press("/");
  Press(KeyType::kBackspace);
  EXPECT_EQ(list_.filter(), "生x ");
}

TEST_F(ListTest, NarrowingTheFilterClampsTheCursor) {
  Press("jjjjjj");  // 杂项, row 6
  Press("/");
  Press("web");
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-02"}));
  EXPECT_EQ(list_.cursor(), 1);
}

TEST_F(ListTest, HoverFollowsMotionWithoutButton) {
  list_.Update(Mouse(Motion(3)));
  EXPECT_EQ(list_.hoverRow(), 1);
  list_.Update(Mouse(Motion(1)));  // the empty line above the rows
  EXPECT_EQ(list_.hoverRow(), -1);
  list_.Update(Mouse(Motion(8)));
  EXPECT_EQ(list_.hoverRow(), 6);
  list_.Update(Mouse(Motion(9)));  // below the last row
  EXPECT_EQ(list_.hoverRow(), -1);
  // Motion with a button held changes nothing; the wheel moves the cursor, not the pointer row.
  list_.Update(Mouse{0, 4, MouseAction::kMotion, MouseButton::kLeft});
  EXPECT_EQ(list_.hoverRow(), -1);
  EXPECT_EQ(list_.cursor(), 0);
  list_.Update(Mouse{0, 4, MouseAction::kRelease, MouseButton::kWheelDown});
  EXPECT_EQ(list_.cursor(), 0);
  list_.Update(Mouse{0, 4, MouseAction::kPress, MouseButton::kWheelDown});
  EXPECT_EQ(list_.hoverRow(), -1);
  EXPECT_EQ(list_.cursor(), 3);
}

class ClickTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    list_.SetClock([this] { return now_; });
  }
  tui::Cmd ClickAfter(int ms, int y) {
    now_ += std::chrono::milliseconds(ms);
    return list_.Update(Mouse(LeftRelease(y)));
  }
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point() + std::chrono::hours(1);
};

TEST_F(ClickTest, DoubleClickWithin300msConnects) {
  EXPECT_FALSE(ClickAfter(0, 4));
  EXPECT_EQ(list_.cursor(), 2);
  EXPECT_EQ(list_.hoverRow(), 2);
  auto msg = Yielded<connectMsg>(ClickAfter(299, 4));
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->conn.Name, "web-02");
  // The double click is forgotten: a third quick click is a new single click.
  EXPECT_FALSE(ClickAfter(10, 4));
}

TEST_F(ClickTest, SlowOrDifferentClicksOnlyMoveTheCursor) {
  EXPECT_FALSE(ClickAfter(0, 3));
  EXPECT_FALSE(ClickAfter(300, 3));
  EXPECT_FALSE(ClickAfter(0, 4));  // another row
  EXPECT_EQ(list_.cursor(), 2);
  // Presses and other buttons do nothing.
  EXPECT_FALSE(list_.Update(Mouse{3, 3, MouseAction::kPress, MouseButton::kLeft}));
  EXPECT_FALSE(list_.Update(Mouse{3, 3, MouseAction::kRelease, MouseButton::kRight}));
  EXPECT_EQ(list_.cursor(), 2);
}

TEST_F(ClickTest, ClickOnHeaderFoldsAndNeverCountsTowardADoubleClick) {
  ClickAfter(0, 3);                 // web-01
  EXPECT_FALSE(ClickAfter(10, 5));  // the 测试 header
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
  EXPECT_EQ(list_.cursor(), 3);
  EXPECT_EQ(list_.hoverRow(), -1);  // the rebuild forgets the pointer row
  EXPECT_FALSE(ClickAfter(10, 5));  // unfolds, no connect
  EXPECT_EQ(Shown().size(), 7u);
}

TEST_F(ListTest, ScrollsToKeepTheCursorVisible) {
  list_.SetViewport(3);
  std::string view = list_.View(40);
  EXPECT_NE(view.find("web-02"), std::string::npos);
  EXPECT_EQ(view.find("测试"), std::string::npos);

  Press("jjjj");  // db-01, row 4
  EXPECT_EQ(list_.Offset(), 2);
  view = list_.View(40);
  EXPECT_EQ(view.rfind(kTitle + " vesk", 0), 0u);  // the title stays on top
  EXPECT_EQ(view.find("web-01"), std::string::npos);
  EXPECT_NE(view.find("测试"), std::string::npos);

  // Screen line 2 is now row 2 (web-02).
  list_.Update(Mouse(Motion(2)));
  EXPECT_EQ(list_.hoverRow(), 2);
  list_.Update(Mouse(Motion(5)));  // below the window: not a row
  EXPECT_EQ(list_.hoverRow(), -1);

  Press("jj");
  Press(KeyType::kDown);  // wraps to row 0
  EXPECT_EQ(list_.Offset(), 0);
  Press(KeyType::kUp);  // wraps to the last row
  EXPECT_EQ(list_.Offset(), 4);

  // A page is the rows shown; page keys, Home, End and the wheel stop at the ends.
  Press(KeyType::kHome);
  EXPECT_EQ(list_.cursor(), 0);
  Press(KeyType::kPgDown);
  EXPECT_EQ(list_.cursor(), 3);
  Press(KeyType::kPgDown);
  EXPECT_EQ(list_.cursor(), 6);
  EXPECT_EQ(list_.Offset(), 4);
  Press(KeyType::kPgUp);
  EXPECT_EQ(list_.cursor(), 3);
  Press(KeyType::kPgUp);
  Press(KeyType::kPgUp);
  EXPECT_EQ(list_.cursor(), 0);
  Press(KeyType::kEnd);
  EXPECT_EQ(list_.cursor(), 6);
  EXPECT_EQ(list_.Offset(), 4);
  list_.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelUp});
  EXPECT_EQ(list_.cursor(), 3);
  EXPECT_EQ(list_.Offset(), 3);
  list_.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelUp});
  EXPECT_EQ(list_.cursor(), 0);
  EXPECT_EQ(list_.Offset(), 0);
  list_.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelDown});
  EXPECT_EQ(list_.cursor(), 3);

  // When everything fits again the window starts at the top.
  list_.SetViewport(10);
  EXPECT_EQ(list_.Offset(), 0);
}

}  // namespace
}  // namespace vesk::ui
