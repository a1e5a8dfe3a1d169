// Two managers on the same settings: each saves its own change on top of what the other saved,
// and shows the merged list.
#include <gtest/gtest.h>

#include "manager_fixture.hpp"

namespace vesk::test {
namespace {

class TwoManagersE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    WriteConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent"),
                 MakeConnection("b2", "db-01", "测试", "db.local", 22, "admin", "agent")});
  }

  // A second manager in a pane of its own, on the same HOME and without a session bus.
  void StartSecond() {
    TmuxOptions o;
    o.command = {VESK_BINARY};
    o.env = {{"HOME", home_.Path()}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
    o.cwd = home_.Path();
    second_ = std::make_unique<Tmux>(o);
    ASSERT_TRUE(second_->Ok()) << second_->Error();
    ASSERT_TRUE(second_->WaitFor(" vesk"));
  }

  // Adds a connection without a password (so no secret is stored) and waits for the save.
  static void Add(Tmux& pane, const std::string& name) {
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

  std::vector<std::string> NamesOnDisk() const {
    std::vector<std::string> names;
    for (const auto& c : LoadConfig().Connections) names.push_back(c.Name);
    return names;
  }

  // The screen row (0-based) holding `text`.
  static int RowOf(const std::string& screen, const std::string& text) {
    std::istringstream lines(screen);
    int row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
      if (line.find(text) != std::string::npos) return row;
    }
    return -1;
  }

  std::unique_ptr<Tmux> second_;
};

TEST_F(TwoManagersE2E, AddsAndDeletesInBothWindowsAreKept) {
  Start();
  StartSecond();

  Add(*tmux_, "alpha");
  Add(*second_, "beta");
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"web-01", "db-01", "alpha", "beta"}));
  // The second window shows what the first one added, which it read before saving.
  EXPECT_TRUE(second_->WaitFor("alpha"));

  // The first window still shows its old copy; deleting there keeps the second window's entry.
  Click(5, RowOf(tmux_->Capture(), "web-01"));
  ASSERT_TRUE(WaitSelected("web-01"));
  tmux_->SendKeys({"d"});
  ASSERT_TRUE(tmux_->WaitFor(" 确认删除连接 web-01"));
  tmux_->SendKeys({"y"});
  ASSERT_TRUE(tmux_->WaitFor("已删除 web-01"));
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"db-01", "alpha", "beta"}));
  EXPECT_TRUE(tmux_->WaitFor("beta"));

  Add(*second_, "gamma");
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"db-01", "alpha", "beta", "gamma"}));
  EXPECT_TRUE(second_->WaitUntil(
      [](const std::string& screen) { return screen.find("web-01") == std::string::npos; },
      "web-01 gone from the second window"));
  second_->SendKeys({"q"});
  QuitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
