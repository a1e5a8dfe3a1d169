#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.hpp"

namespace vesk::ui::test {
namespace {

// A submitted form: the references point where handleSave stores the typed secrets.
saveConnMsg Submitted(model::Connection c, std::string password, std::string keyPass) {
  if (!password.empty()) c.Auth.PasswordRef = c.ID;
  if (!keyPass.empty()) c.Auth.KeyPassphraseRef = secrets::KeyPassRef(c.ID);
  return {std::move(c), std::move(password), std::move(keyPass)};
}

class SaveTest : public AppTest {
 protected:
  // Sets up secrets.enc with a master password, as an earlier run of the manager would have.
  void SetUpSecrets(const std::string& master) {
    auto first = secrets::newFileBackend(SecretsPath());
    ASSERT_TRUE(first->Unlock(master));
    ASSERT_TRUE(first->Put("unrelated", "x"));
  }
  std::string storedSecret(const std::string& master, const std::string& ref) {
    auto reopened = secrets::newFileBackend(SecretsPath());
    if (!reopened->Unlock(master)) return "<locked>";
    return reopened->Get(ref).value_or("<none>");
  }
};

TEST_F(SaveTest, WithoutTypedSecretsSavesAtOnceEvenWhenLocked) {
  Start({conn("a", "g")});
  auto web = conn("web", "g");
  EXPECT_FALSE(Send(Submitted(web, "", "")));
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_EQ(app->status(), "已保存 web");
  EXPECT_EQ(settings_->Load()->Find(web.ID), 1);
  EXPECT_EQ(app->list().items().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(SecretsPath()));
}

TEST_F(SaveTest, FirstSecretSetsUpTheMasterPasswordThenSaves) {
  Start({});
  Follow(Press("a"));
  auto web = conn("web", "g", "key+password");
  const auto save = Submitted(web, " pw with blanks ", "kp");
  Send(save);
  EXPECT_EQ(app->CurrentView(), view::viewUnlock);
  EXPECT_TRUE(app->unlock().setup());
  ASSERT_TRUE(app->pending());
  EXPECT_EQ(app->pending()->conn, save.conn);
  EXPECT_FALSE(std::filesystem::exists(settings_->Path()) && settings_->Load()->Find(web.ID) >= 0);
  EXPECT_FALSE(std::filesystem::exists(SecretsPath()));

  const auto resume = Send(unlockSubmitMsg{"master"});
  EXPECT_FALSE(app->pending());
  EXPECT_EQ(app->CurrentView(), view::viewUnlock);  // until the parked save arrives
  Follow(resume);
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_EQ(app->status(), "已保存 web");

  EXPECT_EQ(storedSecret("master", web.ID), " pw with blanks ");
  EXPECT_EQ(storedSecret("master", web.ID + "#keypass"), "kp");
  const std::string json = FileText();
  EXPECT_NE(json.find("\"passwordRef\": \"" + web.ID + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"keyPassphraseRef\": \"" + web.ID + "#keypass\""), std::string::npos);
  EXPECT_EQ(json.find("pw with blanks"), std::string::npos);
}

TEST_F(SaveTest, WrongMasterPasswordKeepsTheSaveParked) {
  SetUpSecrets("right");
  Start({});
  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  ASSERT_EQ(app->CurrentView(), view::viewUnlock);
  EXPECT_FALSE(app->unlock().setup());

  EXPECT_FALSE(Send(unlockSubmitMsg{"wrong"}));
  EXPECT_EQ(app->unlock().err(), "主密码不正确");
  EXPECT_EQ(app->CurrentView(), view::viewUnlock);
  ASSERT_TRUE(app->pending());
  EXPECT_EQ(app->pending()->password, "pw");

  Follow(Send(unlockSubmitMsg{"right"}));
  EXPECT_EQ(app->status(), "已保存 web");
  EXPECT_EQ(storedSecret("right", web.ID), "pw");
}

TEST_F(SaveTest, CancellingTheMasterPasswordDropsTheSave) {
  SetUpSecrets("right");
  Start({});
  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  Send(unlockCancelMsg{});
  EXPECT_FALSE(app->pending());
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_EQ(app->status(), "已取消:未输入主密码,连接与密码均未保存");
  EXPECT_EQ(settings_->Load()->Find(web.ID), -1);
  EXPECT_EQ(storedSecret("right", web.ID), "<none>");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveReturnsToTheList) {
  SetUpSecrets("right");
  Start({});
  Send(Submitted(conn("web", "g"), "pw", ""));
  Send(unlockCancelMsg{});
  // The screen can still be reached with nothing parked: accepting returns to the list.
  Send(Submitted(conn("db", "g"), "", "kp"));
  ASSERT_EQ(app->CurrentView(), view::viewUnlock);
  Send(unlockCancelMsg{});
  EXPECT_FALSE(Send(unlockSubmitMsg{"right"}));
  EXPECT_EQ(app->CurrentView(), view::viewList);
}

TEST_F(SaveTest, EditKeepsPositionReferencesAndLastConnectedTime) {
  SetUpSecrets("right");
  auto a = conn("a", "g");
  auto b = conn("b", "g");
  b.Auth.PasswordRef = b.ID;
  b.LastConnectedAt = *model::ParseRFC3339("2026-01-02T15:04:05+08:00");
  auto c = conn("c", "g");
  Start({a, b, c});
  // The form's record: edited fields, the old references, no last-connected time.
  auto edited = b;
  edited.Name = "b2";
  edited.Note = "edited";
  edited.LastConnectedAt.reset();
  Send(Submitted(edited, "", ""));  // password left empty: nothing stored, reference kept
  EXPECT_EQ(app->status(), "已保存 b2");
  const auto on_disk = *settings_->Load();
  ASSERT_EQ(on_disk.Connections.size(), 3u);
  EXPECT_EQ(on_disk.Connections[1].Name, "b2");
  EXPECT_EQ(on_disk.Connections[1].Note, "edited");
  EXPECT_EQ(on_disk.Connections[1].Auth.PasswordRef, b.ID);
  // Editing keeps the time of the last session.
  EXPECT_EQ(on_disk.Connections[1].LastConnectedAt, b.LastConnectedAt);
}

TEST_F(SaveTest, FailingSecretStoreSavesNothing) {
  Start({});
  // A secrets file that is a directory cannot be replaced, whoever runs the test.
  auto nested = JoinPath(dir.path(), "sub");
  secret_store_ = secrets::newFileBackend(JoinPath(nested, "secrets.enc"));
  ASSERT_TRUE(secret_store_->Unlock("m"));
  app.emplace(NewApp(settings_, std::make_shared<store::Config>(), secret_store_));
  std::filesystem::remove_all(nested);
  vesk::test::WriteText(nested, "not a directory");

  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  EXPECT_TRUE(app->status().starts_with("密码保存失败(加密文件(secrets.enc)): ")) << app->status();
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_TRUE(app->cfg()->Connections.empty());

  Send(Submitted(web, "", "kp"));
  EXPECT_TRUE(app->status().starts_with("私钥口令保存失败(加密文件(secrets.enc)): "))
      << app->status();
  EXPECT_TRUE(app->cfg()->Connections.empty());
}

TEST_F(SaveTest, FailedSetUpCanBeRetriedWithTheSamePassword) {
  Start({});
  // A regular file where the settings directory should be: root cannot write through it either.
  const auto blocker = JoinPath(dir.path(), "settings");
  vesk::test::WriteText(blocker, "");
  secret_store_ = secrets::newFileBackend(JoinPath(blocker, "secrets.enc"));
  app.emplace(NewApp(settings_, std::make_shared<store::Config>(), secret_store_));

  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  ASSERT_EQ(app->CurrentView(), view::viewUnlock);
  ASSERT_TRUE(app->unlock().setup());
  EXPECT_FALSE(Send(unlockSubmitMsg{"master"}));
  EXPECT_TRUE(app->unlock().err().starts_with("mkdir ")) << app->unlock().err();
  EXPECT_TRUE(app->pending());

  std::filesystem::remove(blocker);
  Follow(Send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_EQ(app->status(), "已保存 web");
  auto reopened = secrets::newFileBackend(JoinPath(blocker, "secrets.enc"));
  ASSERT_TRUE(reopened->Unlock("master"));
  EXPECT_EQ(reopened->Get(web.ID).value_or("<none>"), "pw");
}

TEST_F(SaveTest, SetUpOverAnUnusableFileSaysWhereItWasKept) {
  vesk::test::WriteText(SecretsPath(), "not json");
  vesk::test::WriteText(SecretsPath() + ".bak", "kept earlier");
  Start({});
  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  ASSERT_TRUE(app->unlock().setup());
  Follow(Send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->status(),
            "已保存 web;原 secrets 文件无法使用,已另存为 " + SecretsPath() + ".bak.1");
  EXPECT_EQ(ReadFile(SecretsPath() + ".bak").value_or("?"), "kept earlier");
  EXPECT_EQ(ReadFile(SecretsPath() + ".bak.1").value_or("?"), "not json");

  // Told once: the next save says only its own outcome.
  Send(Submitted(conn("db", "g"), "pw2", ""));
  EXPECT_EQ(app->status(), "已保存 db");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveShowsTheNoticeInTheStatusLine) {
  vesk::test::WriteText(SecretsPath(), "not json");
  Start({});
  Send(Submitted(conn("web", "g"), "pw", ""));
  Send(unlockCancelMsg{});
  EXPECT_FALSE(Send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app->CurrentView(), view::viewList);
  EXPECT_EQ(app->status(), "原 secrets 文件无法使用,已另存为 " + SecretsPath() + ".bak");
}

TEST_F(SaveTest, FailingSettingsWriteKeepsTheConnectionInMemory) {
  Start({});
  ASSERT_TRUE(secret_store_->Unlock("m"));
  std::filesystem::remove(settings_->Path());
  std::filesystem::create_directory(settings_->Path());  // config.json is now a directory
  auto web = conn("web", "g");
  Send(Submitted(web, "pw", ""));
  EXPECT_TRUE(app->status().starts_with("保存失败: ")) << app->status();
  EXPECT_EQ(app->cfg()->Find(web.ID), 0);
  EXPECT_EQ(storedSecret("m", web.ID), "pw");
}

}  // namespace
}  // namespace vesk::ui::test
