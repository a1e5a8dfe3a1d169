// The import screen against the real program: ~/.ssh/config's hosts checked and imported, a
// second import adding nothing, and another manager's edit made meanwhile kept.
#include <gtest/gtest.h>

#include "manager_fixture.hpp"

namespace vesk::test {
namespace {

class ImportE2E : public ManagerE2E {
 protected:
  void SetUp() override {
    WriteConfig({MakeConnection("a1", "old-web", "生产环境", "10.0.0.5", 2200, "ops", "agent")});
    WriteText(JoinPath(home_.Path(), ".ssh/config"),
              "Include hosts.d/*\n"
              "Host *\n  ServerAliveInterval 30\n"
              "Host web\n  HostName 10.0.0.5\n  Port 2200\n  User ops\n"
              "Host db\n  HostName 10.1.1.1\n  ProxyJump bastion\n  LocalForward 5432 db:5432\n");
    WriteText(JoinPath(home_.Path(), ".ssh/hosts.d/bastion"),
              "Host bastion\n  HostName 1.2.3.4\n  User jump\n  IdentityFile ~/.ssh/id_jump\n");
  }

  const model::Connection* Named(const store::Config& cfg, const std::string& name) {
    for (const auto& c : cfg.Connections) {
      if (c.Name == name) return &c;
    }
    return nullptr;
  }
};

TEST_F(ImportE2E, ChecksImportsOnceAndKeepsAnotherManagersEdit) {
  Start(false, 200, 30);  // wide enough for the key file's whole path
  tmux_->SendKeys({"i"});
  ASSERT_TRUE(tmux_->WaitFor(" 导入连接"));
  ASSERT_TRUE(tmux_->WaitFor("[x] bastion"));
  const std::string screen = tmux_->Capture();
  EXPECT_NE(screen.find("[-] web"), std::string::npos) << screen;  // the saved old-web
  EXPECT_NE(screen.find("已存在"), std::string::npos);
  EXPECT_NE(screen.find("经由 bastion"), std::string::npos);
  EXPECT_NE(screen.find("未导入: ServerAliveInterval"), std::string::npos);
  EXPECT_NE(screen.find("私钥 " + home_.Path() + "/.ssh/id_jump"), std::string::npos);

  // Another manager adds a connection while this one shows the import screen.
  {
    TmuxOptions o;
    o.command = {VESK_BINARY};
    o.env = {{"HOME", home_.Path()}, {"DBUS_SESSION_BUS_ADDRESS", ""}};
    o.cwd = home_.Path();
    Tmux other(o);
    ASSERT_TRUE(other.Ok()) << other.Error();
    ASSERT_TRUE(other.WaitFor(" vesk"));
    other.SendKeys({"a"});
    ASSERT_TRUE(other.WaitFor(" 新增连接"));
    other.SendText("meanwhile");
    other.SendKeys({"Tab", "Tab"});
    other.SendText("m.local");
    other.SendKeys({"C-s"});
    ASSERT_TRUE(other.WaitFor("已保存 meanwhile"));
  }

  // Unchecks bastion, the first row (it is still saved as db's jump host), and imports db.
  tmux_->SendKeys({"Space"});
  ASSERT_TRUE(tmux_->WaitFor("[ ] bastion"));
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("已导入 1 个连接,另存 1 个跳板机"));
  const store::Config cfg = LoadConfig();
  ASSERT_EQ(cfg.Connections.size(), 4u);
  EXPECT_EQ(cfg.Connections[1].Name, "meanwhile");
  const auto* db = Named(cfg, "db");
  const auto* bastion = Named(cfg, "bastion");
  ASSERT_TRUE(db != nullptr && bastion != nullptr);
  EXPECT_EQ(db->Group, "ssh_config");
  EXPECT_EQ(db->Auth.Type, "agent");
  EXPECT_EQ(db->jump, bastion->ID);
  EXPECT_EQ(db->forwards, std::vector<std::string>{"L 5432:db:5432"});
  EXPECT_EQ(bastion->Auth.Type, "key");
  EXPECT_EQ(bastion->Auth.KeyPath, home_.Path() + "/.ssh/id_jump");
  EXPECT_TRUE(tmux_->WaitFor("meanwhile"));  // the list shows the merged file

  // Everything is saved now: a second import offers nothing and adds nothing.
  const std::string before = ConfigText();
  tmux_->SendKeys({"i"});
  ASSERT_TRUE(tmux_->WaitFor("[-] bastion"));
  EXPECT_EQ(tmux_->Capture().find("[x]"), std::string::npos);
  tmux_->SendKeys({"a", "Enter"});
  ASSERT_TRUE(tmux_->WaitFor("没有选中的连接"));
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitGone(" 导入连接"));
  EXPECT_EQ(ConfigText(), before);
  QuitRestoresTerminal();
}

TEST_F(ImportE2E, AnUnreadableLineIsOneLineAndImportsNothing) {
  WriteText(JoinPath(home_.Path(), ".ssh/hosts.d/bad"), "Host x\n  Port none\n");
  Start(false, 200, 30);
  tmux_->SendKeys({"i"});
  ASSERT_TRUE(tmux_->WaitFor("错误: " + home_.Path() + "/.ssh/hosts.d/bad 第 2 行: 端口无效: none"));
  EXPECT_EQ(tmux_->Capture().find("[x]"), std::string::npos);
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("没有选中的连接"));
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitGone(" 导入连接"));
  EXPECT_EQ(LoadConfig().Connections.size(), 1u);
}

TEST_F(ImportE2E, HelpOnEveryScreenAndOnA40By10Terminal) {
  Start(false, 40, 10);
  tmux_->SendKeys({"?"});
  ASSERT_TRUE(tmux_->WaitFor("按键说明 · 连接列表"));
  ASSERT_TRUE(tmux_->WaitFor("按任意键关闭"));
  tmux_->SendKeys({"x", "Down"});  // the help gone, the cursor on the connection
  ASSERT_TRUE(WaitSelected("old-web"));
  const std::vector<std::pair<std::string, std::string>> screens = {
      {"i", "导入连接"}, {"a", "连接表单"}, {"c", "快速连接"}, {"d", "删除连接"}};
  for (const auto& [open, title] : screens) {
    tmux_->SendKeys({open});
    tmux_->SendKeys({"F1"});
    ASSERT_TRUE(tmux_->WaitFor("按键说明 · " + title)) << title;
    tmux_->SendKeys({"Enter"});  // closes the help only
    ASSERT_TRUE(WaitGone("按键说明")) << title;
    tmux_->SendKeys({"Escape"});
    ASSERT_TRUE(tmux_->WaitFor(" vesk ")) << title;
  }
  tmux_->SendKeys({"a", "C-o", "F1"});
  ASSERT_TRUE(tmux_->WaitFor("按键说明 · 高级设置"));
  tmux_->SendKeys({"Escape"});  // closes the help
  ASSERT_TRUE(tmux_->WaitFor(" 新增连接 · 高级设置"));
  tmux_->SendKeys({"Escape"});  // back to the ten rows
  ASSERT_TRUE(tmux_->WaitFor("名称"));
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(tmux_->WaitFor(" vesk "));
  QuitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
