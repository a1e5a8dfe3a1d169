// Two managers on the same settings: each saves its own change on top of what the other saved,
// and shows the merged list.
#include <gtest/gtest.h>

#include "manager_fixture.hpp"

namespace vesk::test {
namespace {

class TwoManagersE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    writeConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent"),
                 MakeConnection("b2", "db-01", "测试", "db.local", 22, "admin", "agent")});
  }

  // A second manager in a pane of its own, on the same HOME and without a session bus.
  void startSecond() {
    TmuxOptions o;
    o.command = {VESK_BINARY};
    o.env = {{"HOME", home.path()}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
    o.cwd = home.path();
    second = std::make_unique<Tmux>(o);
    ASSERT_TRUE(second->ok()) << second->error();
    ASSERT_TRUE(second->WaitFor(" vesk"));
  }

  // Adds a connection without a password (so no secret is stored) and waits for the save.
  static void add(Tmux& pane, const std::string& name) {
    pane.SendKeys({"a"});
    ASSERT_TRUE(pane.WaitFor(" 新增连接"));
    pane.SendText(name);
    pane.SendKeys({"Tab"});
    pane.SendText("实验");
    pane.SendKeys({"Tab"});
    pane.SendText(name + ".local");
    pane.SendKeys({"C-s"});
    ASSERT_TRUE(pane.WaitFor("已保存 " + name));
  }

  std::vector<std::string> namesOnDisk() const {
    std::vector<std::string> names;
    for (const auto& c : loadConfig().Connections) names.push_back(c.Name);
    return names;
  }

  // The screen row (0-based) holding `text`.
  static int rowOf(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    int row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
      if (line.find(text) != std::string::npos) return row;
    }
    return -1;
  }

  std::unique_ptr<Tmux> second;
};

TEST_F(TwoManagersE2E, AddsAndDeletesInBothWindowsAreKept) {
  start();
  startSecond();

  add(*tmux, "alpha");
  add(*second, "beta");
  EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"web-01", "db-01", "alpha", "beta"}));
  // The second window shows what the first one added, which it read before saving.
  EXPECT_TRUE(second->WaitFor("alpha"));

  // The first window still shows its old copy; deleting there keeps the second window's entry.
  click(5, rowOf(tmux->Capture(), "web-01"));
  ASSERT_TRUE(waitSelected("web-01"));
  tmux->SendKeys({"d"});
  ASSERT_TRUE(tmux->WaitFor(" 确认删除连接 web-01"));
  tmux->SendKeys({"y"});
  ASSERT_TRUE(tmux->WaitFor("已删除 web-01"));
  EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"db-01", "alpha", "beta"}));
  EXPECT_TRUE(tmux->WaitFor("beta"));

  add(*second, "gamma");
  EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"db-01", "alpha", "beta", "gamma"}));
  EXPECT_TRUE(second->WaitUntil(
      [](const std::string& screen) { return screen.find("web-01") == std::string::npos; },
      "web-01 gone from the second window"));
  second->SendKeys({"q"});
  quitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
