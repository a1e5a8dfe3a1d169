#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "manager_fixture.hpp"
#include "secrets/file_backend.hpp"
#include "secrets/keyring_backend.hpp"
#include "support/ssh/test_server.hpp"

namespace vesk::test {
namespace {

constexpr const char* kPassword = "s3cret pw";

class ManagerSaveE2E : public ManagerE2E {
 protected:
  ManagerSaveE2E()
      : server(ServerScript{
            .user = "tester",
            .methods = {"password"},
            .password = kPassword,
            .shell = {ShellStep::Send("hello-from-test-server\r\n"), ShellStep::Exit(0)}}) {}

  void SetUp() override {
    writeConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent"),
                 MakeConnection("b2", "db-01", "测试", "db.local", 22, "admin", "agent")});
    trustHost(server.port(), server.hostKey());
  }

  // Fills a new connection to the test server on the form and saves it with Ctrl+S.
  void addConnection(const std::string& name, const std::string& password) {
    tmux->SendKeys({"a"});
    ASSERT_TRUE(tmux->WaitFor(" 新增连接"));
    tmux->SendText(name);
    tmux->SendKeys({"Tab"});
    tmux->SendText("实验");
    tmux->SendKeys({"Tab"});
    tmux->SendText("127.0.0.1");
    tmux->SendKeys({"Tab", "BSpace", "BSpace"});
    tmux->SendText(std::to_string(server.port()));
    tmux->SendKeys({"Tab"});
    tmux->SendText("tester");
    tmux->SendKeys({"Tab", "Tab"});  // past the authentication row, "password" chosen
    tmux->SendText(password);
    tmux->SendKeys({"C-s"});
  }

  std::string idOf(const std::string& name) const {
    for (const auto& c : loadConfig().Connections) {
      if (c.Name == name) return c.ID;
    }
    return "";
  }

  std::string address() const { return "tester@127.0.0.1:" + std::to_string(server.port()); }

  TestServer server;
};

// No session bus: the first saved password sets up secrets.enc; the session runner later asks
// for the master password and logs in with the stored password.
TEST_F(ManagerSaveE2E, PasswordThroughTheEncryptedFile) {
  start();
  addConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux->WaitFor(" 设置主密码"));
  tmux->SendText("master-1");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("已保存 test-srv"));

  const std::string id = idOf("test-srv");
  ASSERT_FALSE(id.empty());
  auto stored = secrets::newFileBackend(secretsPath());
  ASSERT_TRUE(stored->Unlock("master-1"));
  EXPECT_EQ(stored->Get(id).value_or(""), kPassword);
  const std::string json = configText();
  EXPECT_NE(json.find("\"passwordRef\": \"" + id + "\""), std::string::npos) << json;
  EXPECT_EQ(json.find(kPassword), std::string::npos);
  EXPECT_EQ(loadConfig().Connections.back().Name, "test-srv");  // a new group at the end

  // The new row is the last one: up from the first row wraps to it.
  tmux->SendKeys({"Up"});
  ASSERT_TRUE(waitSelected("test-srv"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("主密码(用于取出已保存的密码,留空则改为手动输入)"));
  tmux->SendText("master-1");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("与 test-srv 的会话已结束"));
  EXPECT_EQ(server.recorded().passwords, std::vector<std::string>{kPassword});

  // Editing without typing a secret keeps the position and the reference.
  tmux->SendKeys({"e"});
  ASSERT_TRUE(tmux->WaitFor(" 编辑连接"));
  tmux->SendKeys({"Up"});  // from the name row to the note row
  tmux->SendText("改过");
  tmux->SendKeys({"C-s"});
  ASSERT_TRUE(tmux->WaitFor("已保存 test-srv"));
  const auto edited = loadConfig();
  ASSERT_EQ(edited.Connections.size(), 3u);
  EXPECT_EQ(edited.Connections[2].Note, "改过");
  EXPECT_EQ(edited.Connections[2].Auth.PasswordRef, id);

  // Deleting asks first, then removes the entry and its stored password.
  tmux->SendKeys({"d"});
  ASSERT_TRUE(tmux->WaitFor(" 确认删除连接 test-srv(" + address() + ")?"));
  tmux->SendKeys({"y"});
  ASSERT_TRUE(tmux->WaitFor("已删除 test-srv"));
  EXPECT_EQ(loadConfig().Find(id), -1);
  auto after = secrets::newFileBackend(secretsPath());
  ASSERT_TRUE(after->Unlock("master-1"));
  EXPECT_TRUE(after->Get(id).error().is(ErrorKind::SecretNotFound));
  quitRestoresTerminal();
}

TEST_F(ManagerSaveE2E, WrongMasterPasswordAndCancel) {
  {
    auto existing = secrets::newFileBackend(secretsPath());
    ASSERT_TRUE(existing->Unlock("right"));
  }
  start();
  addConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux->WaitFor(" 输入主密码"));
  tmux->SendText("wrong");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor(" 主密码不正确"));
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor("已取消:未输入主密码,连接与密码均未保存"));
  EXPECT_EQ(idOf("test-srv"), "");

  // Still parked after a refusal: the right password then finishes the save.
  addConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux->WaitFor(" 输入主密码"));
  tmux->SendText("wrong");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor(" 主密码不正确"));
  tmux->SendKeys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  tmux->SendText("right");
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("已保存 test-srv"));
  auto stored = secrets::newFileBackend(secretsPath());
  ASSERT_TRUE(stored->Unlock("right"));
  EXPECT_EQ(stored->Get(idOf("test-srv")).value_or(""), kPassword);
  quitRestoresTerminal();
}

TEST_F(ManagerSaveE2E, QuickConnect) {
  start();
  tmux->SendKeys({"c"});
  ASSERT_TRUE(tmux->WaitFor(" 快速连接"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor(" 错误: 目标不能为空"));
  tmux->SendText(address());
  ASSERT_TRUE(waitGone("错误"));
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("tester@127.0.0.1 的密码:"));
  tmux->SendText(kPassword);
  tmux->SendKeys({"Enter"});
  ASSERT_TRUE(tmux->WaitFor("与 " + address() + " 的会话已结束"));
  EXPECT_TRUE(tmux->WaitFor(" 快速连接"));  // back on the quick screen
  EXPECT_EQ(server.recorded().passwords, std::vector<std::string>{kPassword});
  EXPECT_EQ(loadConfig().Connections.size(), 2u);  // nothing saved
  tmux->SendKeys({"Escape"});
  ASSERT_TRUE(tmux->WaitFor(" vesk  2 个连接"));
  quitRestoresTerminal();
}

// With a Secret Service on the session bus the same save asks no master password.
TEST_F(ManagerSaveE2E, PasswordThroughTheKeyring) {
  const char* keyring = std::getenv("VESK_TEST_KEYRING");
  if (keyring == nullptr || std::string_view(keyring) != "1") {
    GTEST_SKIP() << "no keyring daemon (run under scripts/with-keyring.sh)";
  }
  start(/*keyring=*/true);
  addConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux->WaitFor("已保存 test-srv"));
  EXPECT_FALSE(std::filesystem::exists(secretsPath()));
  const std::string id = idOf("test-srv");
  secrets::keyringBackend keyringStore;
  EXPECT_EQ(keyringStore.Get(id).value_or(""), kPassword);
  (void)keyringStore.Delete(id);
  quitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
