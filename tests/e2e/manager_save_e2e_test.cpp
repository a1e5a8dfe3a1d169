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
constexpr const char* kNoKeyring = "no keyring daemon (run under scripts/with-keyring.sh)";

bool KeyringPromised() {
  const char* keyring = std::getenv("VESK_TEST_KEYRING");
  return keyring != nullptr && std::string_view(keyring) == "1";
}

class ManagerSaveE2E : public ManagerE2E {
 protected:
  ManagerSaveE2E()
      : server_(ServerScript{
            .user = "tester",
            .methods = {"password"},
            .password = kPassword,
            .shell = {ShellStep::Send("hello-from-test-server\r\n"), ShellStep::Exit(0)}}) {}

  void SetUp() override {
    WriteConfig({MakeConnection("a1", "web-01", "生产环境", "10.0.0.1", 22, "root", "agent"),
                 MakeConnection("b2", "db-01", "测试", "db.local", 22, "admin", "agent")});
    TrustHost(server_.Port(), server_.HostKey());
  }

  // Fills a new connection to the test server on the form and saves it with Ctrl+S.
  void AddConnection(const std::string& name, const std::string& password) {
    tmux_->SendKeys({"a"});
    ASSERT_TRUE(tmux_->WaitFor(" 新增连接"));
    tmux_->SendText(name);
    tmux_->SendKeys({"Tab"});
    tmux_->SendText("实验");
    tmux_->SendKeys({"Tab"});
    tmux_->SendText("127.0.0.1");
    tmux_->SendKeys({"Tab", "BSpace", "BSpace"});
    tmux_->SendText(std::to_string(server_.Port()));
    tmux_->SendKeys({"Tab"});
    tmux_->SendText("tester");
    tmux_->SendKeys({"Tab", "Tab"});  // past the authentication row, "password" chosen
    tmux_->SendText(password);
    tmux_->SendKeys({"C-s"});
  }

  std::string IdOf(const std::string& name) const {
    for (const auto& c : LoadConfig().Connections) {
      if (c.Name == name) return c.ID;
    }
    return "";
  }

  // Saves "test-srv" with kPassword where no secrets file exists yet: "master-1" sets it up.
  void AddWithNewMasterPassword() {
    AddConnection("test-srv", kPassword);
    ASSERT_TRUE(tmux_->WaitFor(" 设置主密码"));
    tmux_->SendText("master-1");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("已保存 test-srv"));
  }

  // Opens "test-srv", the last row (up from the first wraps to it), giving the session runner
  // "master-1" when it asks, and waits for the session's end.
  void ConnectWithMasterPassword() {
    tmux_->SendKeys({"Up"});
    ASSERT_TRUE(WaitSelected("test-srv"));
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("主密码(用于取出已保存的密码,留空则改为手动输入)"));
    tmux_->SendText("master-1");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("与 test-srv 的会话已结束"));
  }

  std::string Address() const { return "tester@127.0.0.1:" + std::to_string(server_.Port()); }

  TestServer server_;
};

// No session bus: the first saved password sets up secrets.enc; the session runner later asks
// for the master password and logs in with the stored password.
TEST_F(ManagerSaveE2E, PasswordThroughTheEncryptedFile) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AddWithNewMasterPassword());

  const std::string id = IdOf("test-srv");
  ASSERT_FALSE(id.empty());
  auto stored = secrets::newFileBackend(SecretsPath());
  ASSERT_TRUE(stored->Unlock("master-1"));
  EXPECT_EQ(stored->Get(id).value_or(""), kPassword);
  const std::string json = ConfigText();
  EXPECT_NE(json.find("\"passwordRef\": \"" + id + "\""), std::string::npos) << json;
  EXPECT_EQ(json.find(kPassword), std::string::npos);
  EXPECT_EQ(LoadConfig().Connections.back().Name, "test-srv");  // a new group at the end

  ASSERT_NO_FATAL_FAILURE(ConnectWithMasterPassword());
  EXPECT_EQ(server_.Recording().passwords, std::vector<std::string>{kPassword});

  // Editing without typing a secret keeps the position and the reference.
  tmux_->SendKeys({"e"});
  ASSERT_TRUE(tmux_->WaitFor(" 编辑连接"));
  tmux_->SendKeys({"Up"});  // from the name row to the note row
  tmux_->SendText("改过");
  tmux_->SendKeys({"C-s"});
  ASSERT_TRUE(tmux_->WaitFor("已保存 test-srv"));
  const auto edited = LoadConfig();
  ASSERT_EQ(edited.Connections.size(), 3u);
  EXPECT_EQ(edited.Connections[2].Note, "改过");
  EXPECT_EQ(edited.Connections[2].Auth.PasswordRef, id);

  // Deleting asks first, then removes the entry and its stored password.
  tmux_->SendKeys({"d"});
  ASSERT_TRUE(tmux_->WaitFor(" 确认删除连接 test-srv(" + Address() + ")?"));
  tmux_->SendKeys({"y"});
  ASSERT_TRUE(tmux_->WaitFor("已删除 test-srv"));
  EXPECT_EQ(LoadConfig().Find(id), -1);
  auto after = secrets::newFileBackend(SecretsPath());
  ASSERT_TRUE(after->Unlock("master-1"));
  EXPECT_TRUE(after->Get(id).error().Is(ErrorKind::kSecretNotFound));
  QuitRestoresTerminal();
}

TEST_F(ManagerSaveE2E, WrongMasterPasswordAndCancel) {
  {
    auto existing = secrets::newFileBackend(SecretsPath());
    ASSERT_TRUE(existing->Unlock("right"));
  }
  Start();
  AddConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux_->WaitFor(" 输入主密码"));
  tmux_->SendText("wrong");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor(" 主密码不正确"));
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(tmux_->WaitFor("已取消:未输入主密码,连接与密码均未保存"));
  EXPECT_EQ(IdOf("test-srv"), "");

  // Still parked after a refusal: the right password then finishes the save.
  AddConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux_->WaitFor(" 输入主密码"));
  tmux_->SendText("wrong");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor(" 主密码不正确"));
  tmux_->SendKeys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  tmux_->SendText("right");
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("已保存 test-srv"));
  auto stored = secrets::newFileBackend(SecretsPath());
  ASSERT_TRUE(stored->Unlock("right"));
  EXPECT_EQ(stored->Get(IdOf("test-srv")).value_or(""), kPassword);
  QuitRestoresTerminal();
}

TEST_F(ManagerSaveE2E, QuickConnect) {
  Start();
  tmux_->SendKeys({"c"});
  ASSERT_TRUE(tmux_->WaitFor(" 快速连接"));
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor(" 错误: 目标不能为空"));
  tmux_->SendText(Address());
  ASSERT_TRUE(WaitGone("错误"));
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("tester@127.0.0.1 的密码:"));
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitFor("与 " + Address() + " 的会话已结束"));
  EXPECT_TRUE(tmux_->WaitFor(" 快速连接"));  // back on the quick screen
  EXPECT_EQ(server_.Recording().passwords, std::vector<std::string>{kPassword});
  EXPECT_EQ(LoadConfig().Connections.size(), 2u);  // nothing saved
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(tmux_->WaitFor(" vesk  2 个连接"));
  QuitRestoresTerminal();
}

// With a Secret Service on the session bus the same save asks no master password.
TEST_F(ManagerSaveE2E, PasswordThroughTheKeyring) {
  if (!KeyringPromised()) GTEST_SKIP() << kNoKeyring;
  Start(/*keyring=*/true);
  AddConnection("test-srv", kPassword);
  ASSERT_TRUE(tmux_->WaitFor("已保存 test-srv"));
  EXPECT_FALSE(std::filesystem::exists(SecretsPath()));
  const std::string id = IdOf("test-srv");
  secrets::keyringBackend keyring_store;
  EXPECT_EQ(keyring_store.Get(id).value_or(""), kPassword);
  (void)keyring_store.Delete(id);
  QuitRestoresTerminal();
}

// A password saved while there was no keyring stays in secrets.enc. Once the keyring is there and
// chosen, the session runner still finds it there behind the master password; a password typed
// again then goes to the keyring and needs no master password any more.
TEST_F(ManagerSaveE2E, PasswordInTheFileIsFoundOnceTheKeyringIsChosen) {
  if (!KeyringPromised()) GTEST_SKIP() << kNoKeyring;
  Start();
  ASSERT_NO_FATAL_FAILURE(AddWithNewMasterPassword());
  QuitRestoresTerminal();
  const std::string id = IdOf("test-srv");
  ASSERT_FALSE(id.empty());

  Start(/*keyring=*/true);
  ASSERT_NO_FATAL_FAILURE(ConnectWithMasterPassword());
  EXPECT_EQ(server_.Recording().passwords, std::vector<std::string>{kPassword});

  // Typing the password again saves it to the keyring without any master password screen.
  tmux_->SendKeys({"e"});
  ASSERT_TRUE(tmux_->WaitFor(" 编辑连接"));
  for (int row = 0; row < 6; ++row) tmux_->SendKeys({"Tab"});  // name to password
  tmux_->SendText(kPassword);
  tmux_->SendKeys({"C-s"});
  ASSERT_TRUE(tmux_->WaitFor("已保存 test-srv"));
  secrets::keyringBackend keyring_store;
  EXPECT_EQ(keyring_store.Get(id).value_or(""), kPassword);

  tmux_->SendKeys({"Enter"});
  ASSERT_TRUE(tmux_->WaitUntil(
      [](const std::string& screen) {
        return screen.find("与 test-srv 的会话已结束") != std::string::npos &&
               screen.find("主密码(") == std::string::npos;
      },
      "the second session ended, with no master password question"));
  EXPECT_EQ(server_.Recording().passwords, (std::vector<std::string>{kPassword, kPassword}));
  (void)keyring_store.Delete(id);
  QuitRestoresTerminal();
}

}  // namespace
}  // namespace vesk::test
