/*
 * Checks when unlockSecrets asks for the master password, what it writes to standard error and
 * whether the store ends up open. Each test prepares files in a temporary directory, opens them
 * through new backends, and passes a scripted prompter and a connection whose references name the
 * secrets. One test runs a table of good and damaged files; the other joins two stores and counts
 * the questions.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "runner/session_loop.hpp"
#include "secrets/cross_store_backend.hpp"
#include "secrets/file_backend.hpp"
#include "support/temp_home.hpp"

namespace vesk::runner {
namespace {

// Answers the master-password question with a fixed text.
class AnswerPrompter : public console::Prompter {
 public:
  explicit AnswerPrompter(std::string answer) : answer_(std::move(answer)) {}
  bool Confirm(const std::string&) override { return false; }
  Result<std::string> Line(const std::string&) override { return answer_; }
  Result<std::string> Secret(const std::string&) override {
    ++asked;
    return answer_;
  }
  void Tell(const std::string&) override {}
  int asked = 0;

 private:
  std::string answer_;
};

struct UnlockCase {
  const char* name;
  // Prepares secrets.enc (sealed under "right") in the given path.
  void (*prepare)(const std::string& path);
  const char* answer;
  std::string expected_err;  // "KEPT" stands for the path where the old file was kept
  bool unlocked;
};

// A failed ASSERT here returns only from this helper, which must be void for that; the calling
// test goes on.
void SealedStore(const std::string& path) {
  auto store = secrets::newFileBackend(path);
  ASSERT_TRUE(store->Unlock("right"));
  ASSERT_TRUE(store->Put("7e57", "secret"));
}

void TamperedData(const std::string& path) {
  SealedStore(path);
  auto json = nlohmann::json::parse(*ReadFile(path));
  std::string data = json["data"].get<std::string>();
  // Swapping to 'B' when the character is already 'A' guarantees a change. The JSON stays valid
  // and its other fields are kept, so the password is still accepted and only decrypting the data
  // fails.
  data[20] = data[20] == 'A' ? 'B' : 'A';
  json["data"] = data;
  test::WriteText(path, json.dump());
}

void Unusable(const std::string& path) {
  test::WriteText(path, "not json");
}

TEST(UnlockSecrets, SaysOnceWhatWentWrongAndWhereAnUnusableFileWasKept) {
  const UnlockCase cases[] = {
      {"right", SealedStore, "right", "", true},
      {"wrong password", SealedStore, "wrong", "主密码不正确\n", false},
      {"tampered data", TamperedData, "right", "主密码不正确: 机密数据解密失败,文件可能已损坏\n",
       false},
      {"unusable file", Unusable, "new", "原 secrets 文件无法使用,已另存为 KEPT\n", true},
  };
  for (const UnlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Path() + "/secrets.enc";
    c.prepare(path);
    // A separate backend from the one that sealed the file, which was already unlocked.
    auto store = secrets::newFileBackend(path);
    AnswerPrompter prompter(c.answer);
    model::Connection conn;
    conn.ID = "7e57";
    conn.Auth.PasswordRef = "7e57";

    ::testing::internal::CaptureStderr();
    unlockSecrets(*store, prompter, conn);
    const std::string err = ::testing::internal::GetCapturedStderr();

    std::string expected = c.expected_err;
    if (const size_t at = expected.find("KEPT"); at != std::string::npos) {
      // Replaces the four letters of KEPT, so for /tmp/d/secrets.enc the message must name
      // /tmp/d/secrets.enc.bak.
      expected.replace(at, 4, path + ".bak");
    }
    EXPECT_EQ(err, expected);
    EXPECT_EQ(store->Locked(), !c.unlocked);
  }
}

// The chosen store is open; the master password is asked only for a secret that it lacks and the
// other store, still sealed, may hold.
TEST(UnlockSecrets, AsksOnlyForASecretBehindTheOtherStoresMasterPassword) {
  test::TempDir dir;
  const std::string chosen_path = dir.Path() + "/chosen.enc";
  const std::string other_path = dir.Path() + "/secrets.enc";
  {
    auto chosen = secrets::newFileBackend(chosen_path);
    ASSERT_TRUE(chosen->Unlock("chosen"));
    ASSERT_TRUE(chosen->Put("in-chosen", "a"));
  }
  SealedStore(other_path);  // "7e57" sealed under "right"
  auto open_chosen = [&] {
    auto chosen = secrets::newFileBackend(chosen_path);
    // EXPECT, because ASSERT cannot be used in a lambda that returns a value.
    EXPECT_TRUE(chosen->Unlock("chosen"));
    return chosen;
  };
  secrets::CrossStoreBackend store(open_chosen(), secrets::newFileBackend(other_path));
  model::Connection conn;
  conn.Auth.PasswordRef = "in-chosen";
  AnswerPrompter prompter("right");
  unlockSecrets(store, prompter, conn);
  EXPECT_EQ(prompter.asked, 0);

  // PasswordRef stays set and is still found in the chosen store, so the one question, taking the
  // count from 0 to 1, is due to this reference.
  conn.Auth.KeyPassphraseRef = "7e57";
  unlockSecrets(store, prompter, conn);
  EXPECT_EQ(prompter.asked, 1);
  EXPECT_EQ(store.Get("7e57").value_or("?"), "secret");
}

}  // namespace
}  // namespace vesk::runner
