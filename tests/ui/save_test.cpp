/*
 * Runs the saving of connections through the app, with in-memory settings and secrets behind it,
 * and checks the view, the status line, the parked save and what was stored. A typed secret that
 * meets a locked store parks the save and opens the master password screen; accepting the password
 * resumes the save, cancelling drops it. The busy tests close a gate in the secret store and run
 * the returned command on a second thread, so that messages can be sent while it is held. They
 * must open the gate before waiting for the result.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app_fixture.hpp"
#include "ui/styles.hpp"

namespace vesk::ui::test {
namespace {

// A submitted form: the references point where handleSave stores the typed secrets.
saveConnMsg Submitted(model::Connection c, std::string password, std::string key_pass) {
  // Only a typed secret sets its reference; an edited record whose field was left empty keeps the
  // one it came with.
  if (!password.empty()) c.Auth.PasswordRef = c.ID;
  if (!key_pass.empty()) c.Auth.KeyPassphraseRef = secrets::KeyPassRef(c.ID);
  return {std::move(c), std::move(password), std::move(key_pass)};
}

class SaveTest : public AppTest {
 protected:
  // A store set up with a master password by an earlier run, locked again.
  void SetUpSecrets(const std::string& master) {
    // Written straight into the fake store, so that it already has a master password when the app
    // first needs it and asks for that one instead of a new one.
    secret_store_->master = master;
    secret_store_->stored["unrelated"] = "x";
  }
  // Opens the store behind the app's back, so a save with typed secrets goes ahead without the
  // master password screen.
  void UnlockSecrets() {
    secret_store_->master = "m";
    secret_store_->unlocked = true;
  }
  std::string StoredSecret(const std::string& ref) const {
    const auto it = secret_store_->stored.find(ref);
    // The marker tells a missing entry from one stored as an empty string.
    return it == secret_store_->stored.end() ? "<none>" : it->second;
  }
};

TEST_F(SaveTest, WithoutTypedSecretsSavesAtOnceEvenWhenLocked) {
  Start({Conn("a", "g")});
  auto web = Conn("web", "g");
  Settle(Send(Submitted(web, "", "")));
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(app_->status(), "已保存 web");
  // Index 1: a new connection goes after the existing "a".
  EXPECT_EQ(settings_->Load()->Find(web.ID), 1);
  // Three rows: the header of group "g" and its two connections.
  EXPECT_EQ(app_->list().items().size(), 3u);
  // Saving without secrets must not set up a secret store on the way.
  EXPECT_FALSE(secret_store_->HasStore());
}

TEST_F(SaveTest, FirstSecretSetsUpTheMasterPasswordThenSaves) {
  Start({});
  Follow(Press("a"));
  auto web = Conn("web", "g", "key+password");
  // The blanks around the password belong to it and must reach the store untrimmed.
  const auto save = Submitted(web, " pw with blanks ", "kp");
  Send(save);
  EXPECT_EQ(app_->CurrentView(), view::viewUnlock);
  EXPECT_TRUE(app_->unlock().setup());
  ASSERT_TRUE(app_->pending());
  EXPECT_EQ(app_->pending()->conn, save.conn);
  // Neither the settings nor the secrets are touched while the save is parked.
  EXPECT_EQ(settings_->saved.Find(web.ID), -1);
  EXPECT_FALSE(secret_store_->HasStore());

  // Stops one step before the save: the password is accepted and the parked save has moved into
  // the returned command, which runs only in Settle.
  const auto resume = Follow(Send(unlockSubmitMsg{"master"}));
  EXPECT_FALSE(app_->pending());
  EXPECT_EQ(app_->CurrentView(), view::viewUnlock);  // until the parked save arrives
  Settle(resume);
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(app_->status(), "已保存 web");

  EXPECT_EQ(secret_store_->master, "master");
  EXPECT_EQ(StoredSecret(web.ID), " pw with blanks ");
  // The suffix keeps the key passphrase apart from the password, which is stored under the bare
  // ID.
  EXPECT_EQ(StoredSecret(web.ID + "#keypass"), "kp");
  ASSERT_EQ(settings_->saved.Connections.size(), 1u);
  EXPECT_EQ(settings_->saved.Connections[0], save.conn);
}

TEST_F(SaveTest, WrongMasterPasswordKeepsTheSaveParked) {
  SetUpSecrets("right");
  Start({});
  auto web = Conn("web", "g");
  Send(Submitted(web, "pw", ""));
  ASSERT_EQ(app_->CurrentView(), view::viewUnlock);
  EXPECT_FALSE(app_->unlock().setup());

  // No command follows a wrong password, so nothing is resumed.
  EXPECT_FALSE(Follow(Send(unlockSubmitMsg{"wrong"})));
  EXPECT_EQ(app_->unlock().err(), "主密码不正确");
  EXPECT_EQ(app_->CurrentView(), view::viewUnlock);
  ASSERT_TRUE(app_->pending());
  // The typed secret stays with the parked save, so the next attempt needs only the master
  // password.
  EXPECT_EQ(app_->pending()->password, "pw");

  Settle(Send(unlockSubmitMsg{"right"}));
  EXPECT_EQ(app_->status(), "已保存 web");
  EXPECT_EQ(StoredSecret(web.ID), "pw");
}

TEST_F(SaveTest, CancellingTheMasterPasswordDropsTheSave) {
  SetUpSecrets("right");
  Start({});
  auto web = Conn("web", "g");
  Send(Submitted(web, "pw", ""));
  Send(unlockCancelMsg{});
  EXPECT_FALSE(app_->pending());
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(app_->status(), "已取消:未输入主密码,连接与密码均未保存");
  EXPECT_EQ(settings_->Load()->Find(web.ID), -1);
  EXPECT_EQ(StoredSecret(web.ID), "<none>");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveReturnsToTheList) {
  SetUpSecrets("right");
  Start({});
  Send(Submitted(Conn("web", "g"), "pw", ""));
  Send(unlockCancelMsg{});
  // The screen can still be reached with nothing parked: accepting returns to the list.
  Send(Submitted(Conn("db", "g"), "", "kp"));
  // A key passphrase alone is enough to ask for the master password.
  ASSERT_EQ(app_->CurrentView(), view::viewUnlock);
  Send(unlockCancelMsg{});
  EXPECT_FALSE(Follow(Send(unlockSubmitMsg{"right"})));
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  // The unlock itself still takes effect, even with no save to resume.
  EXPECT_FALSE(secret_store_->Locked());
}

TEST_F(SaveTest, EditKeepsPositionReferencesAndLastConnectedTime) {
  SetUpSecrets("right");
  auto a = Conn("a", "g");
  auto b = Conn("b", "g");
  b.Auth.PasswordRef = b.ID;
  b.LastConnectedAt = *model::ParseRFC3339("2026-01-02T15:04:05+08:00");
  auto c = Conn("c", "g");
  Start({a, b, c});
  // The form's record: edited fields, the old references, no last-connected time.
  auto edited = b;
  edited.Name = "b2";
  edited.Note = "edited";
  edited.LastConnectedAt.reset();
  // The store is still locked here; with nothing typed the save does not need it.
  Settle(Send(Submitted(edited, "", "")));  // password left empty: nothing stored, reference kept
  EXPECT_EQ(app_->status(), "已保存 b2");
  const auto saved = *settings_->Load();
  // The record keeps its ID, so it replaces the one at index 1 and is not added as a fourth.
  ASSERT_EQ(saved.Connections.size(), 3u);
  EXPECT_EQ(saved.Connections[1].Name, "b2");
  EXPECT_EQ(saved.Connections[1].Note, "edited");
  EXPECT_EQ(saved.Connections[1].Auth.PasswordRef, b.ID);
  // Editing keeps the time of the last session.
  EXPECT_EQ(saved.Connections[1].LastConnectedAt, b.LastConnectedAt);
}

TEST_F(SaveTest, FailingSecretStoreSavesNothing) {
  Start({});
  UnlockSecrets();
  secret_store_->put_error = "写入失败";
  struct Case {
    std::string password, key_pass, want;
  } cases[] = {
      {"pw", "", "密码保存失败(内存): 写入失败"},
      {"", "kp", "私钥口令保存失败(内存): 写入失败"},
  };
  // One app serves both cases, so the first failure must leave it idle and on the list for the
  // second.
  for (const auto& c : cases) {
    Settle(Send(Submitted(Conn("web", "g"), c.password, c.key_pass)));
    EXPECT_EQ(app_->status(), c.want);
    EXPECT_EQ(app_->CurrentView(), view::viewList);
    EXPECT_FALSE(app_->Busy());
    // Secrets are stored before the connection is added, so a failure there leaves both the
    // configuration in memory and the saved settings empty.
    EXPECT_TRUE(app_->cfg()->Connections.empty());
    EXPECT_TRUE(settings_->saved.Connections.empty());
  }
}

TEST_F(SaveTest, FailedSetUpCanBeRetriedWithTheSamePassword) {
  Start({});
  secret_store_->setup_error = "mkdir /x: 不是目录";
  auto web = Conn("web", "g");
  Send(Submitted(web, "pw", ""));
  ASSERT_EQ(app_->CurrentView(), view::viewUnlock);
  ASSERT_TRUE(app_->unlock().setup());
  EXPECT_FALSE(Follow(Send(unlockSubmitMsg{"master"})));
  EXPECT_EQ(app_->unlock().err(), "mkdir /x: 不是目录");
  // A failed set-up keeps the save parked, just as a wrong password does.
  EXPECT_TRUE(app_->pending());

  secret_store_->setup_error.reset();
  Settle(Send(unlockSubmitMsg{"master"}));
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(app_->status(), "已保存 web");
  EXPECT_EQ(secret_store_->master, "master");
  EXPECT_EQ(StoredSecret(web.ID), "pw");
}

TEST_F(SaveTest, SetUpNoticeFollowsTheSaveOnce) {
  secret_store_->unlock_notice = "原 secrets 文件无法使用,已另存为 s.bak.1";
  Start({});
  Send(Submitted(Conn("web", "g"), "pw", ""));
  ASSERT_TRUE(app_->unlock().setup());
  Settle(Send(unlockSubmitMsg{"master"}));
  // The notice is held back until the save is done and then joined to its outcome, which would
  // otherwise overwrite it.
  EXPECT_EQ(app_->status(), "已保存 web;原 secrets 文件无法使用,已另存为 s.bak.1");

  // Told once: the next save says only its own outcome.
  Settle(Send(Submitted(Conn("db", "g"), "pw2", "")));
  EXPECT_EQ(app_->status(), "已保存 db");
}

TEST_F(SaveTest, UnlockWithoutAParkedSaveShowsTheNoticeInTheStatusLine) {
  secret_store_->unlock_notice = "原 secrets 文件无法使用,已另存为 s.bak";
  Start({});
  Send(Submitted(Conn("web", "g"), "pw", ""));
  Send(unlockCancelMsg{});
  // With no save to report, the notice stands alone in the status line.
  EXPECT_FALSE(Follow(Send(unlockSubmitMsg{"master"})));
  EXPECT_EQ(app_->CurrentView(), view::viewList);
  EXPECT_EQ(app_->status(), "原 secrets 文件无法使用,已另存为 s.bak");
}

TEST_F(SaveTest, FailingSettingsWriteKeepsTheConnectionInMemory) {
  Start({});
  UnlockSecrets();
  settings_->write_error = "磁盘已满";
  auto web = Conn("web", "g");
  Settle(Send(Submitted(web, "pw", "")));
  EXPECT_EQ(app_->status(), "保存失败: 磁盘已满");
  // Unlike a failing secret store, a failing settings write leaves the connection at index 0 in
  // memory, and the password stored just before stays too.
  EXPECT_EQ(app_->cfg()->Find(web.ID), 0);
  EXPECT_EQ(StoredSecret(web.ID), "pw");
}

// Runs a worker's function on its own thread, as the loop does, while the test drives the
// manager; the result is delivered by Finish.
class Worker {
 public:
  // The command is captured by copy, because the thread outlives the temporary passed in.
  explicit Worker(const tui::Cmd& cmd) : thread_([this, cmd] { result_ = cmd.Run(); }) {}
  ~Worker() {
    // Covers a test that ends before Finish: destroying a thread that is still joinable terminates
    // the program.
    if (thread_.joinable()) thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Joining first makes the result safe to read from this thread. Call it once: a second join
  // throws, as does value() when the command gave no message.
  tui::Msg Finish() {
    thread_.join();
    return result_.value();
  }

 private:
  // Must be declared before the thread, which starts during construction and writes here; members
  // are initialized in order of declaration.
  std::optional<tui::Msg> result_;
  std::thread thread_;
};

class BusyTest : public SaveTest {
 protected:
  // What the manager answers while busy: everything but these changes nothing.
  void ExpectOnlyResizeWorks() {
    EXPECT_TRUE(app_->Busy());
    // Remembered rather than fixed, since the callers are on the list in some tests and on the
    // master password screen in another.
    const view shown = app_->CurrentView();
    EXPECT_FALSE(Send(tui::Key::Of(tui::KeyType::kEnter)));
    EXPECT_FALSE(Press("q"));
    EXPECT_FALSE(Send(tui::Key::Ctrl('c')));
    EXPECT_FALSE(Send(Submitted(Conn("other", "g"), "x", "")));
    EXPECT_EQ(app_->CurrentView(), shown);
    // Sent last and kept: ExpectListAtNewWidth relies on these 50 columns, of which the help text
    // gets 48.
    Send(tui::WindowSize{50, 12});
  }
  // The list as drawn after the resize above: the help bar is cut to its width.
  void ExpectListAtNewWidth() {
    ASSERT_EQ(app_->CurrentView(), view::viewList);
    EXPECT_NE(
        app_->View().find(helpBarStyle.Render(padRight(
            "Enter 连接  a 新增  c 快速连接  e 编辑  d 删除  / 过滤  空格 折叠  r 重连  q 退出",
            48))),
        std::string::npos)
        << app_->View();
  }
  // The worker and the test thread both reach the stores, so their uses must never coincide.
  void ExpectNoOverlap() {
    EXPECT_FALSE(secret_store_->use.Overlapped());
    EXPECT_FALSE(settings_->use.Overlapped());
  }
};

TEST_F(BusyTest, SlowSaveLeavesTheScreenResponsiveAndIgnoresInput) {
  auto web = Conn("web", "g");
  Start({web});
  UnlockSecrets();
  // Closed before the worker starts, so that the save cannot finish before the checks below.
  secret_store_->gate.Close();
  Worker worker(Send(Submitted(Conn("db", "g"), "pw", "")));
  EXPECT_EQ(app_->status(), "正在保存 db ...");
  ExpectOnlyResizeWorks();
  ExpectListAtNewWidth();
  // Esc on the list gives up nothing: the save goes on.
  Send(tui::Key::Of(tui::KeyType::kEsc));
  EXPECT_TRUE(app_->Busy());

  secret_store_->gate.Open();
  // The app stays busy until the worker's result is delivered as a message; the end of the thread
  // alone changes nothing in it.
  EXPECT_FALSE(Send(worker.Finish()));
  EXPECT_FALSE(app_->Busy());
  EXPECT_EQ(app_->status(), "已保存 db");
  EXPECT_EQ(settings_->saved.Connections.size(), 2u);
  EXPECT_EQ(app_->cfg()->Connections.size(), 2u);
  ExpectNoOverlap();
  // Idle again: keys work.
  Follow(Press("a"));
  EXPECT_EQ(app_->CurrentView(), view::viewForm);
}

TEST_F(BusyTest, SlowDeleteFinishesBeforeAnythingElse) {
  auto web = Conn("web", "g");
  web.Auth.PasswordRef = web.ID;
  Start({web, Conn("db", "g")});
  UnlockSecrets();
  // Gives the deletion a secret to remove along with the connection.
  secret_store_->stored[web.ID] = "pw";
  secret_store_->gate.Close();
  Worker worker(Send(confirmDeleteMsg{web, true}));
  EXPECT_EQ(app_->status(), "正在删除 web ...");
  ExpectOnlyResizeWorks();

  secret_store_->gate.Open();
  Send(worker.Finish());
  EXPECT_EQ(app_->status(), "已删除 web");
  EXPECT_EQ(settings_->saved.Find(web.ID), -1);
  EXPECT_EQ(StoredSecret(web.ID), "<none>");
  ExpectNoOverlap();
}

TEST_F(BusyTest, SlowUnlockThenEscOrNot) {
  struct Case {
    const char* name;
    bool esc;
    std::string status;
    size_t saved;
    std::string secret;
  } cases[] = {
      {"left to finish", false, "已保存 web", 1, "pw"},
      {"given up with Esc", true, "已取消:未输入主密码,连接与密码均未保存", 0, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh stores for each case, put in place before Start, since the previous round leaves its
    // store unlocked.
    settings_ = std::make_shared<MemorySettings>();
    secret_store_ = std::make_shared<MemorySecrets>();
    SetUpSecrets("right");
    Start({});
    const auto web = Conn("web", "g");
    Send(Submitted(web, "pw", ""));
    ASSERT_EQ(app_->CurrentView(), view::viewUnlock);
    // Types the five letters of the password; this is not the arrow key.
    Press("right");
    secret_store_->gate.Close();
    // Enter sends the password as a message; the unlock runs off the loop.
    Worker worker(Follow(Send(tui::Key::Of(tui::KeyType::kEnter))));
    EXPECT_EQ(app_->status(), "正在解锁 ...");
    ExpectOnlyResizeWorks();
    if (c.esc) {
      Send(tui::Key::Of(tui::KeyType::kEsc));
      EXPECT_EQ(app_->CurrentView(), view::viewList);
      EXPECT_FALSE(app_->pending());
      // Esc leaves the screen and drops the save at once, but the unlock cannot be recalled, so
      // the app stays busy until it returns.
      EXPECT_TRUE(app_->Busy());
    }
    secret_store_->gate.Open();
    // Settle is needed for the case without Esc, where the result of the unlock starts the parked
    // save.
    Settle(Send(worker.Finish()));
    EXPECT_FALSE(app_->Busy());
    EXPECT_EQ(app_->CurrentView(), view::viewList);
    EXPECT_EQ(app_->status(), c.status);
    // The resize arrived while the master password screen was shown and must have reached the list
    // as well.
    ExpectListAtNewWidth();
    EXPECT_EQ(settings_->saved.Connections.size(), c.saved);
    EXPECT_EQ(StoredSecret(web.ID), c.secret);
    // Unlocked in both cases: giving up drops the save, not the unlock already running.
    EXPECT_FALSE(secret_store_->Locked());
    ExpectNoOverlap();
  }
}

}  // namespace
}  // namespace vesk::ui::test
