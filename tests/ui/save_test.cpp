#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.hpp"

namespace vesk::ui::test {
namespace {

// A submitted form: the references point where handleSave stores the typed secrets.
saveConnMsg submitted(model::Connection c, std::string password, std::string keyPass) {
  if (!password.empty()) c.Auth.PasswordRef = c.ID;
  if (!keyPass.empty()) c.Auth.KeyPassphraseRef = secrets::KeyPassRef(c.ID);
  return {std::move(c), std::move(password), std::move(keyPass)};
}

class SaveTest : public AppTest {
 protected:
  // Sets up secrets.enc with a master password, as an earlier run of the manager would have.
  void setUpSecrets(const std::string& master) {
    auto first = secrets::newFileBackend(secretsPath());
    ASSERT_TRUE(first->Unlock(master));
    ASSERT_TRUE(first->Put("unrelated", "x"));
  }
  std::string storedSecret(const std::string& master, const std::string& ref) {
    auto reopened = secrets::newFileBackend(secretsPath());
    if (!reopened->Unlock(master)) return "<locked>";
    return reopened->Get(ref).value_or("<none>");
  }
};

TEST_F(SaveTest, WithoutTypedSecretsSavesAtOnceEvenWhenLocked) {
  start({conn("a", "g")});
  auto web = conn("web", "g");
  EXPECT_FALSE(send(submitted(web, "", "")));
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_EQ(app->status(), "已保存 web");
  EXPECT_EQ(settings->Load()->Find(web.ID), 1);
  EXPECT_EQ(app->list().items().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(secretsPath()));
}

TEST_F(SaveTest, FirstSecretSetsUpTheMasterPasswordThenSaves) {
  start({});
  follow(press("a"));
  auto web = conn("web", "g", "key+password");
  const auto save = submitted(web, " pw with blanks ", "kp");
  send(save);
  EXPECT_EQ(app->currentView(), viewUnlock);
  EXPECT_TRUE(app->unlock().setup());
  ASSERT_TRUE(app->pending());
  EXPECT_EQ(app->pending()->conn, save.conn);
  EXPECT_FALSE(std::filesystem::exists(settings->Path()) && settings->Load()->Find(web.ID) >= 0);
  EXPECT_FALSE(std::filesystem::exists(secretsPath()));

  const auto resume = send(unlockSubmitMsg{"master"});
  EXPECT_FALSE(app->pending());
  EXPECT_EQ(app->currentView(), viewUnlock);  // until the parked save arrives
  follow(resume);
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_EQ(app->status(), "已保存 web");

  EXPECT_EQ(storedSecret("master", web.ID), " pw with blanks ");
  EXPECT_EQ(storedSecret("master", web.ID + "#keypass"), "kp");
  const std::string json = fileText();
  EXPECT_NE(json.find("\"passwordRef\": \"" + web.ID + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"keyPassphraseRef\": \"" + web.ID + "#keypass\""), std::string::npos);
  EXPECT_EQ(json.find("pw with blanks"), std::string::npos);
}

TEST_F(SaveTest, WrongMasterPasswordKeepsTheSaveParked) {
  setUpSecrets("right");
  start({});
  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  ASSERT_EQ(app->currentView(), viewUnlock);
  EXPECT_FALSE(app->unlock().setup());

  EXPECT_FALSE(send(unlockSubmitMsg{"wrong"}));
  EXPECT_EQ(app->unlock().err(), "主密码不正确");
  EXPECT_EQ(app->currentView(), viewUnlock);
  ASSERT_TRUE(app->pending());
  EXPECT_EQ(app->pending()->password, "pw");

  follow(send(unlockSubmitMsg{"right"}));
  EXPECT_EQ(app->status(), "已保存 web");
  EXPECT_EQ(storedSecret("right", web.ID), "pw");
}

TEST_F(SaveTest, CancellingTheMasterPasswordDropsTheSave) {
  setUpSecrets("right");
  start({});
  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  send(unlockCancelMsg{});
  EXPECT_FALSE(app->pending());
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_EQ(app->status(), "已取消:未输入主密码,连接与密码均未保存");
  EXPECT_EQ(settings->Load()->Find(web.ID), -1);
  EXPECT_EQ(storedSecret("right", web.ID), "<none>");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveReturnsToTheList) {
  setUpSecrets("right");
  start({});
  send(submitted(conn("web", "g"), "pw", ""));
  send(unlockCancelMsg{});
  // The screen can still be reached with nothing parked: accepting returns to the list.
  send(submitted(conn("db", "g"), "", "kp"));
  ASSERT_EQ(app->currentView(), viewUnlock);
  send(unlockCancelMsg{});
  EXPECT_FALSE(send(unlockSubmitMsg{"right"}));
  EXPECT_EQ(app->currentView(), viewList);
}

TEST_F(SaveTest, EditKeepsPositionReferencesAndLastConnectedTime) {
  setUpSecrets("right");
  auto a = conn("a", "g");
  auto b = conn("b", "g");
  b.Auth.PasswordRef = b.ID;
  b.LastConnectedAt = *model::ParseRFC3339("2026-01-02T15:04:05+08:00");
  auto c = conn("c", "g");
  start({a, b, c});
  // The form's record: edited fields, the old references, no last-connected time.
  auto edited = b;
  edited.Name = "b2";
  edited.Note = "edited";
  edited.LastConnectedAt.reset();
  send(submitted(edited, "", ""));  // password left empty: nothing stored, reference kept
  EXPECT_EQ(app->status(), "已保存 b2");
  const auto onDisk = *settings->Load();
  ASSERT_EQ(onDisk.Connections.size(), 3u);
  EXPECT_EQ(onDisk.Connections[1].Name, "b2");
  EXPECT_EQ(onDisk.Connections[1].Note, "edited");
  EXPECT_EQ(onDisk.Connections[1].Auth.PasswordRef, b.ID);
  // Editing keeps the time of the last session.
  EXPECT_EQ(onDisk.Connections[1].LastConnectedAt, b.LastConnectedAt);
}

TEST_F(SaveTest, FailingSecretStoreSavesNothing) {
  start({});
  // A secrets file that is a directory cannot be replaced, whoever runs the test.
  auto nested = JoinPath(dir.path(), "sub");
  secretStore = secrets::newFileBackend(JoinPath(nested, "secrets.enc"));
  ASSERT_TRUE(secretStore->Unlock("m"));
  app.emplace(NewApp(settings, std::make_shared<store::Config>(), secretStore));
  std::filesystem::remove_all(nested);
  vesk::test::WriteText(nested, "not a directory");

  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  EXPECT_TRUE(app->status().starts_with("密码保存失败(加密文件(secrets.enc)): ")) << app->status();
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_TRUE(app->cfg()->Connections.empty());

  send(submitted(web, "", "kp"));
  EXPECT_TRUE(app->status().starts_with("私钥口令保存失败(加密文件(secrets.enc)): "))
      << app->status();
  EXPECT_TRUE(app->cfg()->Connections.empty());
}

TEST_F(SaveTest, FailedSetUpCanBeRetriedWithTheSamePassword) {
  start({});
  // A regular file where the settings directory should be: root cannot write through it either.
  const auto blocker = JoinPath(dir.path(), "settings");
  vesk::test::WriteText(blocker, "");
  secretStore = secrets::newFileBackend(JoinPath(blocker, "secrets.enc"));
  app.emplace(NewApp(settings, std::make_shared<store::Config>(), secretStore));

  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  ASSERT_EQ(app->currentView(), viewUnlock);
  ASSERT_TRUE(app->unlock().setup());
  EXPECT_FALSE(send(unlockSubmitMsg{"master"}));
  EXPECT_TRUE(app->unlock().err().starts_with("mkdir ")) << app->unlock().err();
  EXPECT_TRUE(app->pending());

  std::filesystem::remove(blocker);
  follow(send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_EQ(app->status(), "已保存 web");
  auto reopened = secrets::newFileBackend(JoinPath(blocker, "secrets.enc"));
  ASSERT_TRUE(reopened->Unlock("master"));
  EXPECT_EQ(reopened->Get(web.ID).value_or("<none>"), "pw");
}

TEST_F(SaveTest, SetUpOverAnUnusableFileSaysWhereItWasKept) {
  vesk::test::WriteText(secretsPath(), "not json");
  vesk::test::WriteText(secretsPath() + ".bak", "kept earlier");
  start({});
  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  ASSERT_TRUE(app->unlock().setup());
  follow(send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->status(),
            "已保存 web;原 secrets 文件无法使用,已另存为 " + secretsPath() + ".bak.1");
  EXPECT_EQ(ReadFile(secretsPath() + ".bak").value_or("?"), "kept earlier");
  EXPECT_EQ(ReadFile(secretsPath() + ".bak.1").value_or("?"), "not json");

  // Told once: the next save says only its own outcome.
  send(submitted(conn("db", "g"), "pw2", ""));
  EXPECT_EQ(app->status(), "已保存 db");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveShowsTheNoticeInTheStatusLine) {
  vesk::test::WriteText(secretsPath(), "not json");
  start({});
  send(submitted(conn("web", "g"), "pw", ""));
  send(unlockCancelMsg{});
  EXPECT_FALSE(send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->currentView(), viewList);
  EXPECT_EQ(app->status(), "原 secrets 文件无法使用,已另存为 " + secretsPath() + ".bak");
}

TEST_F(SaveTest, FailingSettingsWriteKeepsTheConnectionInMemory) {
  start({});
  ASSERT_TRUE(secretStore->Unlock("m"));
  std::filesystem::remove(settings->Path());
  std::filesystem::create_directory(settings->Path());  // config.json is now a directory
  auto web = conn("web", "g");
  send(submitted(web, "pw", ""));
  EXPECT_TRUE(app->status().starts_with("保存失败: ")) << app->status();
  EXPECT_EQ(app->cfg()->Find(web.ID), 0);
  EXPECT_EQ(storedSecret("m", web.ID), "pw");
}

}  // namespace
}  // namespace vesk::ui::test
