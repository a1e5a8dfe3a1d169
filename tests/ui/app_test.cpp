/*
 * Drives the connection manager through messages and checks the composed screen, the commands it
 * hands back and what reaches the settings and secrets. A test first calls Start, which builds the
 * manager on stores in memory; input then goes in through Send or Press, and Follow runs a
 * returned command and feeds its message back. Launches are not executed: the tests read the argv
 * of the command and call its callback themselves to play the end of a session.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"
#include "platform/process.hpp"
#include "tui/text.hpp"
#include "ui/styles.hpp"

namespace vesk::ui::test {
namespace {

using tui::Key;
using tui::KeyType;

// The text is 81 cells wide, so padding it to 78 for an 80-column screen adds nothing, while at
// 100 columns it is filled up to 98; the style adds the last 2 cells.
const std::string kListHelp =
    "Enter 连接  a 新增  c 快速连接  e 编辑  d 删除  / 过滤  空格 折叠  r 重连  q 退出";

// The program expected at the head of a launch: the manager starts its own executable again, which
// here is the test binary.
std::string ExePath() {
  return platform::ExecutablePath().value_or("?");
}

// A command that is no Exec gives an empty list, so a comparison fails instead of a null pointer
// being read.
std::vector<std::string> ExecArgs(const tui::Cmd& cmd) {
  const auto* exec = cmd.AsExec();
  return exec == nullptr ? std::vector<std::string>{} : exec->argv;
}

using Args = std::vector<std::string>;

TEST_F(AppTest, ComposesListFilterStatusAndHelpBar) {
  Start({Conn("web", "prod")});
  const std::string list80 = app_->list().View(80);
  // No size yet: 80 columns.
  EXPECT_EQ(app_->View(), list80 + "\n\n" + helpBarStyle.Render(padRight(kListHelp, 78)));

  Send(tui::WindowSize{100, 40});
  const std::string list100 = app_->list().View(100);
  const std::string bar = helpBarStyle.Render(padRight(kListHelp, 98));
  EXPECT_EQ(tui::DisplayWidth(bar), 100);
  EXPECT_EQ(app_->View(), list100 + "\n\n" + bar);

  // While the filter is being typed, its line stands between list and bar, the block marks the
  // open input, and the bar shows the filter's own keys.
  Press("/ab");
  EXPECT_EQ(app_->View(),
            app_->list().View(100) + "\n 过滤: ab▌\n" + "\n\n" +
                helpBarStyle.Render(padRight("输入过滤关键字  Enter 确认  Esc 清除", 98)));
  // Enter closes the input but keeps the filter text: the block goes, the list's key help returns,
  // and the status gets a line between filter and bar.
  Send(Key::Of(KeyType::kEnter));
  Send(sessionEndMsg{"web", std::nullopt});
  EXPECT_EQ(app_->View(), app_->list().View(100) + "\n 过滤: ab\n" + "\n" +
                              dimStyle.Render(" 与 web 的会话已结束") + "\n\n" + bar);
}

TEST_F(AppTest, ReconnectKeyRepeatsTheLastLaunch) {
  auto web = Conn("web", "prod");
  Start({web});
  EXPECT_FALSE(Press("r"));  // nothing launched yet

  // The target is remembered as soon as the launch command is made; its callback is not called
  // here, and "r" still repeats it.
  const auto cmd = Send(connectMsg{web});
  EXPECT_EQ(ExecArgs(cmd), (Args{ExePath(), "connect", web.ID}));
  EXPECT_EQ(app_->last(), (lastTarget{"web", true, web.ID, ""}));
  EXPECT_EQ(ExecArgs(Press("r")), (Args{ExePath(), "connect", web.ID}));

  // While typing a filter "r" is a character.
  Press("/");
  EXPECT_FALSE(Press("r"));
  EXPECT_EQ(app_->list().filter(), "r");
}

TEST_F(AppTest, QuickConnectValidatesAndLaunchesTheTypedText) {
  Start({});
  Follow(Press("c"));
  ASSERT_EQ(app_->CurrentView(), view::viewQuick);
  // Three spaces count as an empty target: the screen stays open with the error, and no target is
  // remembered for a reconnect.
  Send(quickConnectMsg{"   "});
  EXPECT_EQ(app_->quick().err(), "目标不能为空");
  EXPECT_EQ(app_->CurrentView(), view::viewQuick);
  EXPECT_FALSE(app_->last());

  const auto cmd = Send(quickConnectMsg{"root@10.0.0.5:2222"});
  EXPECT_EQ(ExecArgs(cmd), (Args{ExePath(), "quick", "root@10.0.0.5:2222"}));
  EXPECT_EQ(app_->CurrentView(), view::viewQuick);

  // The session ends: the quick screen stays, with the status below it.
  Send(cmd.AsExec()->callback(Error("退出码 1")));
  EXPECT_EQ(app_->status(), "连接 root@10.0.0.5:2222 异常退出(退出码 1),按 r 重连");
  EXPECT_EQ(app_->CurrentView(), view::viewQuick);
  EXPECT_EQ(app_->View(), app_->quick().View() + "\n" + dimStyle.Render(" " + app_->status()));
  // On the quick screen "r" is typed into the input, not a reconnect.
  EXPECT_FALSE(ExecArgs(Press("r")).size());
  EXPECT_EQ(app_->quick().input().Value(), "r");
  // Leaving the quick screen keeps the remembered target, so "r" on the list launches the same
  // text again.
  Send(cancelQuickMsg{});
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(ExecArgs(Press("r")), (Args{ExePath(), "quick", "root@10.0.0.5:2222"}));
  EXPECT_EQ(app_->status(), "");  // a launch empties the status
}

TEST_F(AppTest, SessionEndReloadsTheSettings) {
  auto web = Conn("web", "prod");
  Start({web});
  // Row 0 is the group header, so this puts the cursor on web in row 1, where the reload must
  // leave it.
  Press("j");
  // The child records the time in the file.
  auto on_disk = *settings_->Load();
  // The manager holds its own copy of the configuration, so this time can reach the screen only
  // through a reload. The list is expected to show 05:06, the clock time as written with its
  // +01:00 offset.
  on_disk.Connections[0].LastConnectedAt = *model::ParseRFC3339("2026-03-04T05:06:07+01:00");
  ASSERT_TRUE(settings_->Save(on_disk));

  const auto cmd = Send(connectMsg{web});
  Send(cmd.AsExec()->callback(std::nullopt));
  EXPECT_EQ(app_->status(), "与 web 的会话已结束");
  EXPECT_NE(app_->View().find("03-04 05:06"), std::string::npos);
  EXPECT_EQ(app_->list().cursor(), 1);

  // A file that no longer loads keeps the configuration in memory.
  settings_->load_error = "解析配置失败";
  // The status still tells how the session ended; the failed load does not replace that text.
  Send(sessionEndMsg{"web", Error("被信号 killed 终止")});
  EXPECT_EQ(app_->status(), "连接 web 异常退出(被信号 killed 终止),按 r 重连");
  EXPECT_EQ(app_->cfg()->Connections.size(), 1u);
}

TEST_F(AppTest, ScreenMessagesSwitchViews) {
  auto web = Conn("web", "prod");
  Start({web});
  // The steps run in order on one manager, so each starts on the screen the previous one left. The
  // resize in the second step must not close the form.
  struct Step {
    tui::Msg msg;
    view want;
  } steps[] = {
      {tui::MakeMsg(newConnMsg{}), view::viewForm},
      {tui::WindowSize{60, 20}, view::viewForm},
      {tui::MakeMsg(cancelFormMsg{}), view::viewList},
      {tui::MakeMsg(editConnMsg{web}), view::viewForm},
      {tui::MakeMsg(cancelFormMsg{}), view::viewList},
      {tui::MakeMsg(deleteConnMsg{web}), view::viewConfirm},
      {tui::MakeMsg(confirmDeleteMsg{web, false}), view::viewList},
      {tui::MakeMsg(newQuickMsg{}), view::viewQuick},
      {tui::MakeMsg(cancelQuickMsg{}), view::viewList},
  };
  for (const auto& step : steps) {
    EXPECT_FALSE(Send(step.msg));
    EXPECT_EQ(app_->CurrentView(), step.want);
  }
  // The confirmation in the table was answered with false, so the entry is still there.
  EXPECT_EQ(app_->cfg()->Connections.size(), 1u);
  EXPECT_EQ(app_->status(), "");
  // Screens other than the list have no key-help bar.
  Send(editConnMsg{web});
  EXPECT_EQ(app_->View(), app_->form().View());
  EXPECT_FALSE(app_->form().isNew());
}

TEST_F(AppTest, DeletingRemovesTheEntryAndItsSecrets) {
  auto web = Conn("web", "prod", "key+password");
  web.Auth.PasswordRef = web.ID;
  web.Auth.KeyPassphraseRef = secrets::KeyPassRef(web.ID);
  auto db = Conn("db", "prod");
  Start({web, db});
  // The store has no master password yet, so this first Unlock sets one; without it each Put below
  // would fail as locked.
  ASSERT_TRUE(secret_store_->Unlock("master"));
  ASSERT_TRUE(secret_store_->Put(web.ID, "pw"));
  ASSERT_TRUE(secret_store_->Put(secrets::KeyPassRef(web.ID), "kp"));
  ASSERT_TRUE(secret_store_->Put(db.ID, "other"));

  Send(deleteConnMsg{web});
  // Send only returns the command; Follow runs it and delivers the outcome, which sets the status.
  Follow(Send(confirmDeleteMsg{web, true}));
  EXPECT_EQ(app_->status(), "已删除 web");
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(settings_->Load()->Find(web.ID), -1);
  EXPECT_EQ(app_->list().items().size(), 2u);  // the header and db
  EXPECT_EQ(secret_store_->stored, (std::map<std::string, std::string>{{db.ID, "other"}}));
}

TEST_F(AppTest, DeletingWithALockedStoreStillRemovesTheEntry) {
  auto web = Conn("web", "prod");
  web.Auth.PasswordRef = web.ID;
  Start({web});
  // Nothing unlocked the store, so the fake refuses to delete a secret; that must not hold back
  // the removal of the entry.
  Follow(Send(confirmDeleteMsg{web, true}));
  EXPECT_EQ(app_->status(), "已删除 web");
  EXPECT_TRUE(app_->cfg()->Connections.empty());
  EXPECT_TRUE(settings_->saved.Connections.empty());
}

TEST_F(AppTest, DeletionWhoseSaveFailsReportsIt) {
  auto web = Conn("web", "prod");
  Start({web});
  settings_->write_error = "磁盘已满";
  Follow(Send(confirmDeleteMsg{web, true}));
  EXPECT_EQ(app_->status(), "保存失败: 磁盘已满");
  // Memory and file now differ: the entry is gone from the manager, while the fake fails before it
  // stores anything and keeps its one connection.
  EXPECT_TRUE(app_->cfg()->Connections.empty());
  EXPECT_EQ(settings_->saved.Connections.size(), 1u);
}

TEST_F(AppTest, ListScrollsBetweenTitleAndFooterOnASmallTerminal) {
  Start({Conn("a", "g1"), Conn("b", "g1"), Conn("c", "g2"), Conn("d", "g2"), Conn("e", "g3")});
  // Splits the screen at newlines and keeps the last piece even when it is empty, so the size is
  // the number of terminal lines used.
  const auto lines = [&] {
    std::vector<std::string> out;
    std::string view = app_->View();
    for (size_t pos = 0;;) {
      const size_t nl = view.find('\n', pos);
      out.push_back(view.substr(pos, nl - pos));
      if (nl == std::string::npos) return out;
      pos = nl + 1;
    }
  };
  // Everything fits: no window.
  Send(tui::WindowSize{80, 24});
  EXPECT_EQ(app_->View(), app_->list().View(80) + "\n\n" + helpBarStyle.Render(kListHelp));

  // 8 rows on 9 lines: title, empty line, 4 rows, two empty lines, the help bar.
  Send(tui::WindowSize{80, 9});
  auto shown = lines();
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_NE(shown[0].find(" vesk"), std::string::npos);
  EXPECT_NE(shown[2].find("g1"), std::string::npos);
  EXPECT_NE(shown[8].find("Enter 连接"), std::string::npos);

  Press("kk");  // wraps to the last row (e), then up to the g3 header
  shown = lines();
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_NE(shown[4].find("g3"), std::string::npos);
  EXPECT_NE(shown[5].find("   e "), std::string::npos);
  EXPECT_NE(shown[8].find("Enter 连接"), std::string::npos);

  // The filter line takes two more lines; the window shrinks and keeps the cursor row.
  Press("/");
  shown = lines();
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_NE(shown[2].find("   d "), std::string::npos);
  EXPECT_NE(shown[3].find("g3"), std::string::npos);
  EXPECT_EQ(shown[5], " 过滤: ▌");

  // The mouse maps screen lines through the window: line 2 is the window's first row.
  Send(Key::Of(KeyType::kEsc));
  // With the window at the top, a mapping that ignored the offset would give the same row, so the
  // test also requires an offset above 0.
  Send(tui::Mouse{2, 2, tui::MouseAction::kMotion, tui::MouseButton::kNone});
  EXPECT_EQ(app_->list().hoverRow(), app_->list().Offset());
  EXPECT_GT(app_->list().Offset(), 0);
}

}  // namespace
}  // namespace vesk::ui::test
