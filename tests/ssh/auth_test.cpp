/*
 * Checks what authentication needs before a connection exists: expanding home paths, loading
 * private keys, choosing the methods for a configured connection, and looking up saved secrets.
 * Key files come from a shared key set, while passphrases come from a counting callback, a secrets
 * store or a test console, so a test can also tell whether a question was asked. Many error texts
 * are matched by their prefix, which leaves the detail after the colon open.
 */
#include "ssh/auth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/test_console.hpp"
#include "secrets/file_backend.hpp"
#include "ssh/test_key_set.hpp"
#include "support/temp_home.hpp"

namespace vesk::ssh {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A lone ~, or one followed by a slash or backslash, becomes the home directory and the rest is
// cleaned: in ~/a//b/./c/../d the empty part and the dot vanish and c/.. cancels out, leaving
// /a/b/d. Text without such a start comes back as written, so /etc/../key keeps its dots.
TEST(ExpandHome, ExpandsOnlyTheUsersOwnTilde) {
  test::TempHome home;
  const std::string h = home.Path();
  EXPECT_EQ(expandHome("~"), h);
  EXPECT_EQ(expandHome("~/.ssh/id_ed25519"), h + "/.ssh/id_ed25519");
  EXPECT_EQ(expandHome("~/a//b/./c/../d"), h + "/a/b/d");
  EXPECT_EQ(expandHome("~\\key"), h + "/key");
  EXPECT_EQ(expandHome("~/"), h);
  EXPECT_EQ(expandHome("~admin/key"), "~admin/key");
  EXPECT_EQ(expandHome("/etc/../key"), "/etc/../key");
  EXPECT_EQ(expandHome("rel/key"), "rel/key");
  EXPECT_EQ(expandHome(""), "");
}

// Counts how often the passphrase is asked and answers with `answer`.
struct CountingSource {
  std::string answer;
  int asked = 0;
  // The callback captures this, so the object has to outlive the loadSigner call that uses it; the
  // count is then read from the same object.
  PassphraseSource Source() {
    return [this]() -> Result<std::string> {
      ++asked;
      return answer;
    };
  }
};

TEST(LoadSigner, ReadsEveryKindAndAsksOnlyForProtectedKeys) {
  for (const auto& [name, files] : test::KeySet::Get().All()) {
    // The key set's names tell whether a file is protected, and that decides the expected count: 1
    // for a name ending in "encrypted", otherwise 0.
    const bool encrypted = name.ends_with("encrypted");
    CountingSource pass{test::kKeyPassphrase};
    auto signer = loadSigner(files.private_path, pass.Source());
    EXPECT_TRUE(signer) << name << ": " << signer.error().Text();
    EXPECT_EQ(pass.asked, encrypted ? 1 : 0) << name;
  }
}

TEST(LoadSigner, WrongPassphraseFailsAfterOneQuestion) {
  for (const auto& [name, files] : test::KeySet::Get().All()) {
    if (!name.ends_with("encrypted")) continue;
    // An empty answer is treated like any other wrong passphrase: it ends in an error, not in a
    // second question.
    for (const std::string wrong : {"wrong", ""}) {
      CountingSource pass{wrong};
      auto signer = loadSigner(files.private_path, pass.Source());
      ASSERT_FALSE(signer) << name;
      EXPECT_THAT(signer.error().Text(), StartsWith("解析私钥失败(口令错误?): ")) << name;
      EXPECT_EQ(pass.asked, 1) << name;
    }
  }
}

// The source's own error must come out without the parse prefix, or a failed read would look like
// a wrong passphrase.
TEST(LoadSigner, PassphraseErrorIsReturnedUnchanged) {
  auto signer = loadSigner(test::KeySet::Get()["ed25519-openssh-encrypted"].private_path,
                           []() -> Result<std::string> { return Fail("读取失败"); });
  ASSERT_FALSE(signer);
  EXPECT_EQ(signer.error().Text(), "读取失败");
}

TEST(LoadSigner, UnreadableOrUnparsableFiles) {
  test::TempHome home;
  CountingSource pass{"x"};
  auto missing = loadSigner("~/.ssh/id_none", pass.Source());
  ASSERT_FALSE(missing);
  // The message holds the expanded path, not the ~ that was passed in.
  EXPECT_THAT(missing.error().Text(),
              StartsWith("读取私钥失败(" + home.Path() + "/.ssh/id_none): "));
  EXPECT_TRUE(missing.error().Is(ErrorKind::kNotFound));

  auto empty = loadSigner("", pass.Source());
  ASSERT_FALSE(empty);
  EXPECT_THAT(empty.error().Text(), StartsWith("读取私钥失败(): "));

  auto dir = loadSigner("~", pass.Source());
  ASSERT_FALSE(dir);
  EXPECT_THAT(dir.error().Text(), StartsWith("读取私钥失败(" + home.Path() + "): "));

  const std::string garbage = home.Path() + "/garbage";
  test::WriteText(garbage, "not a key\n");
  auto bad = loadSigner(garbage, pass.Source());
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), StartsWith("解析私钥失败(" + garbage + "): "));

  // A public key is not a private key.
  auto pub = loadSigner(test::KeySet::Get()["ed25519-openssh-plain"].public_path, pass.Source());
  ASSERT_FALSE(pub);
  EXPECT_THAT(pub.error().Text(), StartsWith("解析私钥失败("));
  // One count covers the five loads above: none got as far as asking for a passphrase.
  EXPECT_EQ(pass.asked, 0);
}

std::vector<std::string> Names(const std::vector<AuthMethod>& methods) {
  std::vector<std::string> out;
  for (const auto& m : methods) out.push_back(m.Name());
  return out;
}

// Both secret refs derive from the ID c1, so a test that wants a stored passphrase has to put it
// under KeyPassRef("c1").
model::Connection Conn(const std::string& type, const std::string& key_path = {}) {
  model::Connection c;
  c.ID = "c1";
  c.Host = "web01";
  c.Port = 22;
  c.Username = "admin";
  c.Auth.Type = type;
  c.Auth.KeyPath = key_path;
  c.Auth.PasswordRef = "c1";
  c.Auth.KeyPassphraseRef = secrets::KeyPassRef("c1");
  return c;
}

TEST(AuthMethods, ListFollowsTheAuthType) {
  test::TestConsole console;
  const std::string key = test::KeySet::Get()["ed25519-openssh-plain"].private_path;
  using V = std::vector<std::string>;
  // A password type also brings keyboard-interactive, placed after password, and key+password puts
  // publickey first. With no store and an unprotected key, building the list asks nothing; the
  // password is left for the time a method is used.
  EXPECT_EQ(Names(authMethods(console.Prompter(), nullptr, Conn("password")).value()),
            (V{"password", "keyboard-interactive"}));
  EXPECT_EQ(Names(authMethods(console.Prompter(), nullptr, Conn("key", key)).value()),
            (V{"publickey"}));
  EXPECT_EQ(Names(authMethods(console.Prompter(), nullptr, Conn("key+password", key)).value()),
            (V{"publickey", "password", "keyboard-interactive"}));
  // The agent's key is chosen by the key path's public half, read before the agent is asked.
  EXPECT_THAT(
      authMethods(console.Prompter(), nullptr, Conn("agent", "/nonexistent")).error().Text(),
      StartsWith("读取公钥失败(/nonexistent): "));
  // A type that yields no method is an error, not an empty list.
  EXPECT_EQ(authMethods(console.Prompter(), nullptr, Conn("kerberos")).error().Text(),
            "未配置可用的认证方式");
  EXPECT_EQ(console.Shown(), "");
}

TEST(AuthMethods, KeyErrorsComeFirstAndAskNothing) {
  test::TestConsole console;
  // The empty key path fails the whole call, although the type would still leave the password
  // methods to try.
  auto methods = authMethods(console.Prompter(), nullptr, Conn("key+password", ""));
  ASSERT_FALSE(methods);
  EXPECT_THAT(methods.error().Text(), StartsWith("读取私钥失败(): "));
  EXPECT_EQ(console.Shown(), "");
}

// Gives each test an unlocked store in its own directory. The store is declared after dir_ and so
// destroyed before the directory that holds its file.
class StoredSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = secrets::newFileBackend(dir_.Path() + "/secrets.enc");
    ASSERT_TRUE(store_->Unlock("master"));
  }
  test::TempDir dir_;
  std::unique_ptr<secrets::fileBackend> store_;
  test::TestConsole console_;
};

TEST_F(StoredSecrets, StoredPassphraseIsUsedWithoutAQuestion) {
  const std::string key = test::KeySet::Get()["ecdsa-pem-encrypted"].private_path;
  ASSERT_TRUE(store_->Put(secrets::KeyPassRef("c1"), test::kKeyPassphrase));
  EXPECT_TRUE(authMethods(console_.Prompter(), store_.get(), Conn("key", key)));
  // A second Put under the same ref replaces the value. With a wrong stored passphrase the load
  // fails outright; the user is not asked instead.
  ASSERT_TRUE(store_->Put(secrets::KeyPassRef("c1"), "wrong"));
  auto wrong = authMethods(console_.Prompter(), store_.get(), Conn("key", key));
  ASSERT_FALSE(wrong);
  EXPECT_THAT(wrong.error().Text(), StartsWith("解析私钥失败(口令错误?): "));
  EXPECT_EQ(console_.Shown(), "");
}

TEST_F(StoredSecrets, MissingPassphraseIsAskedOnTheConsole) {
  const std::string key = test::KeySet::Get()["rsa-openssh-encrypted"].private_path;
  console_.TypeOnConsole(std::string(test::kKeyPassphrase) + "\n");
  EXPECT_TRUE(authMethods(console_.Prompter(), store_.get(), Conn("key", key)));
  EXPECT_EQ(console_.Shown(), "私钥口令: \n");
}

TEST_F(StoredSecrets, StoredSecretFindsOnlyWhatAnUnlockedStoreHolds) {
  ASSERT_TRUE(store_->Put("empty", ""));
  ASSERT_TRUE(store_->Put("pw", "s3cret"));
  EXPECT_EQ(storedSecret(store_.get(), "pw"), "s3cret");
  // A stored empty string counts as found, unlike nullopt, which stands for a missing or empty
  // ref, no store, or a locked one.
  EXPECT_EQ(storedSecret(store_.get(), "empty"), "");
  EXPECT_EQ(storedSecret(store_.get(), "missing"), std::nullopt);
  EXPECT_EQ(storedSecret(store_.get(), ""), std::nullopt);
  EXPECT_EQ(storedSecret(nullptr, "pw"), std::nullopt);
  // A second backend on the same file starts locked while store_ stays open: the lock state
  // belongs to the object, not to the file.
  auto locked = secrets::newFileBackend(dir_.Path() + "/secrets.enc");
  ASSERT_TRUE(locked->Locked());
  EXPECT_EQ(storedSecret(locked.get(), "pw"), std::nullopt);
}

}  // namespace
}  // namespace vesk::ssh
