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

model::Connection conn(std::string name, std::string group, std::string host, int port,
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
    cfg->Connections = {
        conn("web-01", "生产环境", "10.0.0.1", 22, "root", "password", "主站"),
        conn("db-01", "测试", "db.local", 2222, "admin", "key"),
        conn("web-02", "生产环境", "10.0.0.2", 22, "root", "agent"),
        conn("杂项", "", "h", 22, "u", "key+password"),
    };
    cfg->Connections[0].LastConnectedAt = *model::ParseRFC3339("2026-01-02T23:30:00-05:00");
    list.rebuild();
  }

  tui::Cmd key(std::string_view text) {
    tui::Cmd last;
    for (char32_t r : tui::DecodeUtf8(text)) last = list.Update(Key::Rune(r));
    return last;
  }
  tui::Cmd key(KeyType type) { return list.Update(Key::Of(type)); }

  // The rows as "H:group" and connection names, for compact comparisons.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& item : list.items()) {
      out.push_back(item.isHeader ? "H:" + item.group : cfg->Connections[item.connIdx].Name);
    }
    return out;
  }

  std::shared_ptr<store::Config> cfg = std::make_shared<store::Config>();
  listModel list = newListModel(cfg);
};

using Rows = std::vector<std::string>;

TEST_F(ListTest, GroupsInOrderOfFirstAppearance) {
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "db-01", "H:", "杂项"}));
  EXPECT_EQ(list.cursor(), 0);
  EXPECT_EQ(list.hoverRow(), -1);
}

TEST_F(ListTest, DrawsHeadersAndRowsExactly) {
  key(KeyType::kDown);            // cursor on web-01
  list.Update(Mouse(Motion(6)));  // pointer over db-01 (row 4 on screen line 6)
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
  EXPECT_EQ(list.View(90), want);
}

TEST_F(ListTest, EmptyListMessages) {
  cfg->Connections.clear();
  list.rebuild();
  EXPECT_EQ(list.View(80), kTitle + " vesk" + kReset + kDim + "  0 个连接" + kReset + "\n\n" +
                               kDim + "  暂无连接，按 a 新增" + kReset + "\n");
  // Blanks only: grouped mode, but the raw filter is not empty.
  key("/");
  key("  ");
  EXPECT_NE(list.View(80).find("  没有匹配的连接"), std::string::npos);
}

TEST_F(ListTest, NavigationWrapsAround) {
  key(KeyType::kUp);
  EXPECT_EQ(list.cursor(), 6);
  key(KeyType::kDown);
  EXPECT_EQ(list.cursor(), 0);
  key("jjk");
  EXPECT_EQ(list.cursor(), 1);
}

TEST_F(ListTest, FoldingKeepsCursorAndSurvivesReload) {
  key("jjj");  // the 测试 header
  key(KeyType::kEnter);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
  EXPECT_EQ(list.cursor(), 3);
  EXPECT_NE(list.View(80).find(" ▸ 测试 (1)"), std::string::npos);

  // Space on a connection row does nothing; on a header it folds.
  key("k");
  EXPECT_FALSE(key(" "));
  key(KeyType::kUp);
  key(KeyType::kUp);
  key(" ");
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "H:测试", "H:", "杂项"}));

  auto reloaded = std::make_shared<store::Config>(*cfg);
  list.SetConfig(reloaded);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "H:测试", "H:", "杂项"}));
  key(KeyType::kEnter);
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
}

TEST_F(ListTest, KeysEmitTheShellsMessagesWithCopies) {
  key("j");  // web-01
  auto connect = Yielded<connectMsg>(key(KeyType::kEnter));
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->conn, cfg->Connections[0]);
  cfg->Connections[0].Name = "changed later";
  EXPECT_EQ(connect->conn.Name, "web-01");

  EXPECT_EQ(Yielded<editConnMsg>(key("e"))->conn.ID, "id-web-01");
  EXPECT_EQ(Yielded<deleteConnMsg>(key("d"))->conn.ID, "id-web-01");
  EXPECT_TRUE(Yielded<newConnMsg>(key("a")));
  EXPECT_TRUE(Yielded<newQuickMsg>(key("c")));
  EXPECT_TRUE(key("q").IsQuit());
  EXPECT_TRUE(list.Update(Key::Ctrl('c')).IsQuit());
  EXPECT_FALSE(key("x"));
  EXPECT_FALSE(key("r"));

  key("k");  // a header: e and d do nothing
  EXPECT_FALSE(key("e"));
  EXPECT_FALSE(key("d"));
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
    key("/");
    key(c.query);
    key(KeyType::kEnter);
    EXPECT_EQ(Shown(), c.want) << c.query;
    EXPECT_FALSE(list.filtering());
    key("/");
    key(KeyType::kEsc);
    EXPECT_EQ(list.filter(), "");
  }
}

TEST_F(ListTest, FilterSeesTheConfigurationAfterRebuild) {
  key("/");
  key("web");
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-02"}));
  cfg->Connections[1].Name = "web-03";  // db-01 renamed, as after an edit
  list.rebuild();
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-03", "web-02"}));
  key(KeyType::kBackspace);
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-03", "web-02"}));
}

TEST_F(ListTest, FilterLowersUnicodeLetters) {
  cfg->Connections.push_back(conn("ÄRGER", "Ω组", "h", 22, "u", "agent"));
  list.rebuild();
  key("/");
  key("äRgΩ");
  EXPECT_EQ(Shown(), Rows{});
  key(KeyType::kBackspace);  // the last letter goes from the lowered filter too
  EXPECT_EQ(Shown(), (Rows{"ÄRGER"}));
  key(KeyType::kEsc);
  key("/");
  key("ω");
  EXPECT_EQ(Shown(), (Rows{"ÄRGER"}));
}

TEST_F(ListTest, FilterTypingTakesKeysByType) {
  key("/");
  EXPECT_TRUE(list.filtering());
  EXPECT_FALSE(key("q"));  // typed, no quit
  EXPECT_FALSE(list.Update(Key::Ctrl('c')));
  EXPECT_FALSE(key(KeyType::kUp));
  EXPECT_EQ(list.filter(), "q");
  key(KeyType::kBackspace);
  key(KeyType::kBackspace);  // nothing left to remove
  EXPECT_EQ(list.filter(), "");
  key("生产");
  key(KeyType::kBackspace);  // one whole character
  EXPECT_EQ(list.filter(), "生");
  list.Update(Key::Rune(U'x', true));  // alt+x types x
  list.Update(Key::Paste(U" 环"));
  EXPECT_EQ(list.filter(), "生x 环");
  // Mouse events are ignored while typing.
  list.Update(Mouse(LeftRelease(2)));
  EXPECT_EQ(list.cursor(), 0);
  key(KeyType::kEnter);
  EXPECT_EQ(list.filter(), "生x 环");
  EXPECT_FALSE(list.filtering());
  // "/" again keeps the text and appends.
  key("/");
  key(KeyType::kBackspace);
  EXPECT_EQ(list.filter(), "生x ");
}

TEST_F(ListTest, NarrowingTheFilterClampsTheCursor) {
  key("jjjjjj");  // 杂项, row 6
  key("/");
  key("web");
  EXPECT_EQ(Shown(), (Rows{"web-01", "web-02"}));
  EXPECT_EQ(list.cursor(), 1);
}

TEST_F(ListTest, HoverFollowsMotionWithoutButton) {
  list.Update(Mouse(Motion(3)));
  EXPECT_EQ(list.hoverRow(), 1);
  list.Update(Mouse(Motion(1)));  // the empty line above the rows
  EXPECT_EQ(list.hoverRow(), -1);
  list.Update(Mouse(Motion(8)));
  EXPECT_EQ(list.hoverRow(), 6);
  list.Update(Mouse(Motion(9)));  // below the last row
  EXPECT_EQ(list.hoverRow(), -1);
  // Motion with a button held changes nothing; the wheel moves the cursor, not the pointer row.
  list.Update(Mouse{0, 4, MouseAction::kMotion, MouseButton::kLeft});
  EXPECT_EQ(list.hoverRow(), -1);
  EXPECT_EQ(list.cursor(), 0);
  list.Update(Mouse{0, 4, MouseAction::kRelease, MouseButton::kWheelDown});
  EXPECT_EQ(list.cursor(), 0);
  list.Update(Mouse{0, 4, MouseAction::kPress, MouseButton::kWheelDown});
  EXPECT_EQ(list.hoverRow(), -1);
  EXPECT_EQ(list.cursor(), 3);
}

class ClickTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    list.SetClock([this] { return now_; });
  }
  tui::Cmd ClickAfter(int ms, int y) {
    now_ += std::chrono::milliseconds(ms);
    return list.Update(Mouse(LeftRelease(y)));
  }
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point() + std::chrono::hours(1);
};

TEST_F(ClickTest, DoubleClickWithin300msConnects) {
  EXPECT_FALSE(ClickAfter(0, 4));
  EXPECT_EQ(list.cursor(), 2);
  EXPECT_EQ(list.hoverRow(), 2);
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
  EXPECT_EQ(list.cursor(), 2);
  // Presses and other buttons do nothing.
  EXPECT_FALSE(list.Update(Mouse{3, 3, MouseAction::kPress, MouseButton::kLeft}));
  EXPECT_FALSE(list.Update(Mouse{3, 3, MouseAction::kRelease, MouseButton::kRight}));
  EXPECT_EQ(list.cursor(), 2);
}

TEST_F(ClickTest, ClickOnHeaderFoldsAndNeverCountsTowardADoubleClick) {
  ClickAfter(0, 3);                 // web-01
  EXPECT_FALSE(ClickAfter(10, 5));  // the 测试 header
  EXPECT_EQ(Shown(), (Rows{"H:生产环境", "web-01", "web-02", "H:测试", "H:", "杂项"}));
  EXPECT_EQ(list.cursor(), 3);
  EXPECT_EQ(list.hoverRow(), -1);   // the rebuild forgets the pointer row
  EXPECT_FALSE(ClickAfter(10, 5));  // unfolds, no connect
  EXPECT_EQ(Shown().size(), 7u);
}

TEST_F(ListTest, ScrollsToKeepTheCursorVisible) {
  list.SetViewport(3);
  std::string view = list.View(40);
  EXPECT_NE(view.find("web-02"), std::string::npos);
  EXPECT_EQ(view.find("测试"), std::string::npos);

  key("jjjj");  // db-01, row 4
  EXPECT_EQ(list.Offset(), 2);
  view = list.View(40);
  EXPECT_EQ(view.rfind(kTitle + " vesk", 0), 0u);  // the title stays on top
  EXPECT_EQ(view.find("web-01"), std::string::npos);
  EXPECT_NE(view.find("测试"), std::string::npos);

  // Screen line 2 is now row 2 (web-02).
  list.Update(Mouse(Motion(2)));
  EXPECT_EQ(list.hoverRow(), 2);
  list.Update(Mouse(Motion(5)));  // below the window: not a row
  EXPECT_EQ(list.hoverRow(), -1);

  key("jj");
  key(KeyType::kDown);  // wraps to row 0
  EXPECT_EQ(list.Offset(), 0);
  key(KeyType::kUp);  // wraps to the last row
  EXPECT_EQ(list.Offset(), 4);

  // A page is the rows shown; page keys, Home, End and the wheel stop at the ends.
  key(KeyType::kHome);
  EXPECT_EQ(list.cursor(), 0);
  key(KeyType::kPgDown);
  EXPECT_EQ(list.cursor(), 3);
  key(KeyType::kPgDown);
  EXPECT_EQ(list.cursor(), 6);
  EXPECT_EQ(list.Offset(), 4);
  key(KeyType::kPgUp);
  EXPECT_EQ(list.cursor(), 3);
  key(KeyType::kPgUp);
  key(KeyType::kPgUp);
  EXPECT_EQ(list.cursor(), 0);
  key(KeyType::kEnd);
  EXPECT_EQ(list.cursor(), 6);
  EXPECT_EQ(list.Offset(), 4);
  list.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelUp});
  EXPECT_EQ(list.cursor(), 3);
  EXPECT_EQ(list.Offset(), 3);
  list.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelUp});
  EXPECT_EQ(list.cursor(), 0);
  EXPECT_EQ(list.Offset(), 0);
  list.Update(Mouse{3, 2, MouseAction::kPress, MouseButton::kWheelDown});
  EXPECT_EQ(list.cursor(), 3);

  // When everything fits again the window starts at the top.
  list.SetViewport(10);
  EXPECT_EQ(list.Offset(), 0);
}

}  // namespace
}  // namespace vesk::ui
