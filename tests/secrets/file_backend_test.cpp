/*
 * Checks the encrypted-file secrets backend both through its calls and through the JSON file it
 * leaves behind. Each test has its own temporary directory; typically MakeStore writes a store
 * through one backend, the test may damage or reseal the file, and another backend on the same
 * path shows what the file alone carries over. OpenMember and ResealMember go round the backend
 * and use the key derived from kPassword and the salt in the file, so they work only on stores set
 * up under that password. ExpectError compares whole messages, so rewording one in the backend
 * means changing it here as well.
 */
#include "secrets/file_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "support/file_mode.hpp"
#include "support/temp_home.hpp"

namespace vesk::secrets {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Chinese text and inner blanks, so that multi-byte UTF-8 and spaces both go through the key
// derivation.
constexpr const char* kPassword = "正确的 master password";

// Members are initialised in the order of declaration: dir has to stay above path, whose
// initialiser uses it. Nothing exists at path until a test puts it there.
struct FileFixture : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.Path() + "/secrets.enc";

  // An unreadable file gives a text that is not JSON, so FileJson then throws and the test fails
  // instead of going on with empty data.
  std::string FileText() { return ReadFile(path).value_or("<unreadable>"); }
  nlohmann::json FileJson() { return nlohmann::json::parse(FileText()); }

  // Sets up a new store holding `table` and returns its file text.
  std::string MakeStore(const SecretTable& table) {
    // With no file in place, Unlock sets up a store with only the table's entries; a file left by
    // an earlier call would be opened and added to.
    std::filesystem::remove(path);
    auto backend = newFileBackend(path);
    const auto unlocked = backend->Unlock(kPassword);
    EXPECT_TRUE(unlocked) << unlocked.error().Text();
    // Each Put saves the file, so the text returned below already holds the whole table. For an
    // empty table it is the file exactly as set-up wrote it.
    for (const auto& [ref, secret] : table) EXPECT_TRUE(backend->Put(ref, secret));
    return FileText();
  }

  // The key of kPassword for the current file; derived once per salt, to keep the tests quick.
  const Key& FileKey() {
    // The salt must be present and valid Base64 here, since the decoded result is dereferenced
    // unchecked; tests that break the salt do not use this helper.
    const std::string salt = *Base64Decode(FileJson()["salt"].get<std::string>());
    // A test may set the store up more than once, and a key kept from another salt would open
    // nothing in the new file.
    if (salt != key_salt_) {
      key_ = *deriveKey(kPassword, salt);
      key_salt_ = salt;
    }
    // This refers to the cached member, so a later call that finds another salt changes the key
    // behind the reference.
    return key_;
  }

  // The plaintext of a member of the current file.
  std::string OpenMember(const char* member) {
    // A failure comes back as text in angle brackets, so a comparison in the test prints the
    // reason it could not be opened.
    auto plain = open(FileKey(), FileJson()[member].get<std::string>());
    return plain ? *plain : "<" + plain.error().Text() + ">";
  }

  // Rewrites one member of the file, sealing `plaintext` under the file's key.
  void ResealMember(const char* member, std::string_view plaintext) {
    // Salt and verifier are carried over unchanged, so kPassword still passes the verifier and a
    // backend goes on to the member replaced here.
    auto json = FileJson();
    json[member] = *seal(FileKey(), plaintext);
    test::WriteText(path, json.dump());
  }

 private:
  Key key_;
  std::string key_salt_;
};

// A fatal assertion in a helper leaves only the helper: when the call unexpectedly succeeded, the
// test is marked failed but its following lines still run.
void ExpectError(const Result<void>& result, const std::string& text) {
  ASSERT_FALSE(result) << "expected " << text;
  EXPECT_EQ(result.error().Text(), text);
}

TEST_F(FileFixture, SetUpCreatesAnEmptySealedStore) {
  auto backend = newFileBackend(path);
  EXPECT_TRUE(backend->Locked());
  EXPECT_FALSE(backend->HasStore());
  EXPECT_EQ(backend->Name(), "加密文件(secrets.enc)");

  ASSERT_TRUE(backend->Unlock(kPassword));
  EXPECT_FALSE(backend->Locked());
  EXPECT_TRUE(backend->HasStore());

  const std::string text = FileText();
  const auto json = FileJson();
  ASSERT_EQ(json.size(), 3u);
  // Pins the layout as well as the content: two-space indentation with the salt first, and below,
  // no newline after the closing brace.
  EXPECT_EQ(text.rfind("{\n  \"salt\": \"", 0), 0u) << text;
  EXPECT_EQ(text.back(), '}');
  // 16 bytes fill five groups of three and one partial group; six groups of four characters make
  // 24.
  EXPECT_EQ(json["salt"].get<std::string>().size(), 24u);
  EXPECT_EQ(Base64Decode(json["salt"].get<std::string>())->size(), 16u);
  // The 19 bytes of verifier text, a 12-byte nonce and a 16-byte tag make 47 bytes, which Base64
  // turns into 16 groups of four characters.
  EXPECT_EQ(json["verifier"].get<std::string>().size(), 64u);
  EXPECT_EQ(OpenMember("verifier"), "vesk-secrets-verify");
  EXPECT_EQ(OpenMember("data"), "{}");
  test::ExpectPermissions(path, 0600);
}

TEST_F(FileFixture, LockedStoreRefusesEveryOperation) {
  MakeStore({{"a", "1"}});
  // The refusal must be the same whether or not there is a file: a locked backend says that it
  // needs the password, not that the secret is missing.
  for (const bool with_store : {true, false}) {
    if (!with_store) std::filesystem::remove(path);
    auto backend = newFileBackend(path);
    EXPECT_EQ(backend->HasStore(), with_store);
    const auto got = backend->Get("a");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(ErrorKind::kSecretLocked));
    EXPECT_EQ(got.error().Text(), "secrets 后端已锁定,需要主密码");
    ExpectError(backend->Put("a", "2"), "secrets 后端已锁定,需要主密码");
    ExpectError(backend->Delete("a"), "secrets 后端已锁定,需要主密码");
  }
  // The second pass removed the file, so finding one here would mean that a refused Put or Delete
  // had written a store.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileFixture, SecondInstanceUnlocksOnlyWithTheSamePassword) {
  MakeStore({{"web", "密码一"}, {KeyPassRef("web"), "口令"}});
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->HasStore());
  // Differs from kPassword only by a trailing blank, which shows that the password is not trimmed
  // before the key is derived.
  ExpectError(backend->Unlock("正确的 master password "), "主密码不正确");
  EXPECT_TRUE(backend->Locked());
  ExpectError(backend->Put("web", "x"), "secrets 后端已锁定,需要主密码");

  ASSERT_TRUE(backend->Unlock(kPassword));
  EXPECT_EQ(backend->Get("web").value_or("?"), "密码一");
  // The passphrase is an ordinary entry of the same table; its suffix keeps it apart from the
  // password stored under "web".
  EXPECT_EQ(backend->Get("web#keypass").value_or("?"), "口令");
  const auto missing = backend->Get("other");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrorKind::kSecretNotFound));
  EXPECT_EQ(missing.error().Text(), "密钥不存在");
}

TEST_F(FileFixture, EmptyPasswordIsRefusedInBothModes) {
  auto fresh = newFileBackend(path);
  // The refusal has to come before set-up, or a new store would be created under an empty
  // password.
  ExpectError(fresh->Unlock(""), "主密码不能为空");
  EXPECT_FALSE(fresh->HasStore());
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string before = MakeStore({});
  auto sealed = newFileBackend(path);
  ExpectError(sealed->Unlock(""), "主密码不能为空");
  EXPECT_TRUE(sealed->Locked());
  // Every save seals with new nonces, so identical text means the file was not rewritten.
  EXPECT_EQ(FileText(), before);
}

TEST_F(FileFixture, TamperedDataFailsAndStaysLocked) {
  MakeStore({{"a", "secret"}});
  auto json = FileJson();
  std::string data = json["data"].get<std::string>();
  // Characters 20 to 23 encode bytes 15 to 17, which lie behind the 12-byte nonce. Putting another
  // Base64 letter there keeps the text decodable, so it is the authentication that fails and not
  // the decoding.
  data[20] = data[20] == 'A' ? 'B' : 'A';
  json["data"] = data;
  test::WriteText(path, json.dump());

  auto backend = newFileBackend(path);
  // The verifier is untouched and still opens, which is why the message speaks of damaged data and
  // not of a wrong password.
  ExpectError(backend->Unlock(kPassword), "机密数据解密失败,文件可能已损坏");
  EXPECT_TRUE(backend->Locked());
  ExpectError(backend->Put("a", "x"), "secrets 后端已锁定,需要主密码");
}

TEST_F(FileFixture, BrokenVerifierMeansWrongPassword) {
  MakeStore({});
  // Text that does not decode, 3 bytes that are shorter than a nonce, and 15 bytes that leave only
  // 3 after it. HasStore accepts them all, and Unlock cannot tell them from a wrong password.
  for (const char* verifier : {"not base64!", "AAAA", "AAAAAAAAAAAAAAAAAAAA"}) {
    auto json = FileJson();
    json["verifier"] = verifier;
    test::WriteText(path, json.dump());
    auto backend = newFileBackend(path);
    ASSERT_TRUE(backend->HasStore()) << verifier;
    ExpectError(backend->Unlock(kPassword), "主密码不正确");
    EXPECT_TRUE(backend->Locked());
  }
}

TEST_F(FileFixture, TableThatIsNotAnObjectOfStringsFailsAndStaysLocked) {
  MakeStore({});
  // An array, a value that is not a string, truncated JSON and a bare string. Each is sealed
  // correctly, so decryption succeeds and the parsing step is what reports the error.
  for (const char* table : {"[\"a\"]", "{\"a\":1}", "{\"a\":", "\"text\""}) {
    ResealMember("data", table);
    auto backend = newFileBackend(path);
    ExpectError(backend->Unlock(kPassword), "机密数据解析失败,文件可能已损坏");
    EXPECT_TRUE(backend->Locked()) << table;
  }
}

TEST_F(FileFixture, NullMissingOrEmptyDataOpensAsEmptyTable) {
  const auto cases = std::vector<std::function<void(FileFixture&)>>{
      [](FileFixture& f) { f.ResealMember("data", "null"); },
      [](FileFixture& f) {
        auto json = f.FileJson();
        json.erase("data");
        test::WriteText(f.path, json.dump());
      },
      [](FileFixture& f) {
        auto json = f.FileJson();
        json["data"] = "";
        test::WriteText(f.path, json.dump());
      },
  };
  MakeStore({});
  for (const auto& damage : cases) {
    // Starts each case from a table that does hold "a"; if the damage were ignored, the Get below
    // would find it.
    ResealMember("data", R"({"a":"1"})");
    damage(*this);
    auto backend = newFileBackend(path);
    ASSERT_TRUE(backend->Unlock(kPassword));
    EXPECT_FALSE(backend->Get("a"));
    // The next write seals a table again.
    ASSERT_TRUE(backend->Put("b", "2"));
    // Only the new entry is there, so the table was really empty after Unlock and "a" did not come
    // back with the save.
    EXPECT_EQ(OpenMember("data"), R"({"b":"2"})");
  }
}

TEST_F(FileFixture, UnusableFileCountsAsNoStoreAndEveryOneIsKeptAtSetUp) {
  // Both of these are acceptable on their own, so the cases that use them fail for the one member
  // that is absent, empty or malformed.
  const std::string salt = "\"salt\":\"AAAAAAAAAAAAAAAAAAAAAA==\"";
  const std::string verifier = "\"verifier\":\"AAAA\"";
  const std::vector<std::string> unusable = {
      "not json",
      "[]",
      "null",
      "{" + verifier + "}",
      "{" + salt + "}",
      "{" + salt + ",\"verifier\":\"\"}",
      "{\"salt\":\"AAA*\"," + verifier + "}",
      "{\"salt\":16," + verifier + "}",
  };
  std::vector<std::string> kept_at;
  for (const std::string& text : unusable) {
    test::WriteText(path, text);
    auto backend = newFileBackend(path);
    EXPECT_FALSE(backend->HasStore()) << text;
    EXPECT_TRUE(backend->Locked());
    // Nothing has been moved yet: merely looking at an unusable file produces no notice.
    EXPECT_EQ(backend->TakeUnlockNotice(), "");
    ASSERT_TRUE(backend->Unlock(kPassword)) << text;
    // A second backend sees only what is on disk, so this confirms that set-up replaced the
    // unusable text with a real store.
    EXPECT_TRUE(newFileBackend(path)->HasStore());
    // The first file kept gets ".bak" and later ones a number: the second becomes ".bak.1" and the
    // eighth ".bak.7".
    kept_at.push_back(kept_at.empty() ? path + ".bak"
                                      : path + ".bak." + std::to_string(kept_at.size()));
    EXPECT_EQ(backend->TakeUnlockNotice(), "原 secrets 文件无法使用,已另存为 " + kept_at.back());
    // Taking the notice clears it, so it is shown to the user once.
    EXPECT_EQ(backend->TakeUnlockNotice(), "");
  }
  // No kept file was overwritten by a later one.
  for (size_t i = 0; i < unusable.size(); ++i) {
    EXPECT_EQ(ReadFile(kept_at[i]).value_or("?"), unusable[i]) << kept_at[i];
  }
}

TEST_F(FileFixture, SetUpWithoutAFileHasNothingToTell) {
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->Unlock(kPassword));
  EXPECT_EQ(backend->TakeUnlockNotice(), "");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST_F(FileFixture, FailedSetUpPutsTheUnusableFileBack) {
  test::WriteText(path, "not json");
  // A directory at the temporary file's path: the new store cannot be written, whoever runs this.
  std::filesystem::create_directories(path + ".tmp/blocker");
  auto backend = newFileBackend(path);
  ASSERT_FALSE(backend->Unlock(kPassword));
  // The original is back under its own name and no backup remains, so there is also no notice to
  // give.
  EXPECT_EQ(FileText(), "not json");
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  EXPECT_EQ(backend->TakeUnlockNotice(), "");

  std::filesystem::remove_all(path + ".tmp");
  // The same backend object is used again: the failed attempt must not keep it from completing
  // set-up once the obstacle is gone.
  ASSERT_TRUE(backend->Unlock(kPassword));
  EXPECT_EQ(ReadFile(path + ".bak").value_or("?"), "not json");
  EXPECT_EQ(backend->TakeUnlockNotice(), "原 secrets 文件无法使用,已另存为 " + path + ".bak");
}

TEST_F(FileFixture, TableIsSortedCompactAndEscaped) {
  MakeStore({{"b", "first"}, {"a<&>", "x\u2028y"}, {"中", "密"}, {"B", "\"q\""}});
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->Unlock(kPassword));
  ASSERT_TRUE(backend->Put("b", "second"));
  EXPECT_EQ(OpenMember("data"),
            R"({"B":"\"q\"","a\u003c\u0026\u003e":"x\u2028y","b":"second","中":"密"})");
  EXPECT_EQ(backend->Get("b").value_or("?"), "second");
  EXPECT_EQ(backend->Get("a<&>").value_or("?"), "x\u2028y");
}

TEST_F(FileFixture, DeleteOfAbsentReferenceLeavesFileAsItWas) {
  const std::string before = MakeStore({{"a", "1"}, {"b", "2"}});
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->Unlock(kPassword));
  ASSERT_TRUE(backend->Delete("absent"));
  // A save would have changed the nonces and with them the text, so equality shows that nothing
  // was written.
  EXPECT_EQ(FileText(), before);

  ASSERT_TRUE(backend->Delete("a"));
  EXPECT_EQ(OpenMember("data"), R"({"b":"2"})");
  EXPECT_FALSE(backend->Get("a"));
}

// Two managers unlocked on the same file: each saves one change onto what the other saved.
TEST_F(FileFixture, TwoStoresOnOneFileKeepEachOthersSecrets) {
  MakeStore({{"old", "0"}});
  auto first = newFileBackend(path);
  auto second = newFileBackend(path);
  ASSERT_TRUE(first->Unlock(kPassword));
  ASSERT_TRUE(second->Unlock(kPassword));
  ASSERT_TRUE(first->Put("a", "1"));
  // This backend read the table before "a" was saved; saving its own copy alone would drop that
  // entry.
  ASSERT_TRUE(second->Put("b", "2"));
  EXPECT_EQ(OpenMember("data"), R"({"a":"1","b":"2","old":"0"})");
  EXPECT_EQ(second->Get("a"), "1");  // what the other saved is there to read, too

  // "b" was put by the other backend, so the deletion has to act on the table in the file and not
  // just on what this one loaded.
  ASSERT_TRUE(first->Delete("b"));
  ASSERT_TRUE(second->Put("a", "changed"));
  // "b" stays deleted although this backend had put it itself: its older copy of the table must
  // not bring the entry back.
  EXPECT_EQ(OpenMember("data"), R"({"a":"changed","old":"0"})");
  ASSERT_TRUE(first->Delete("absent"));
  // Deleting an absent reference removes nothing, yet this backend now returns the value the other
  // one saved.
  EXPECT_EQ(first->Get("a"), "changed");
}

TEST_F(FileFixture, StoresSavingAtOnceLoseNothing) {
  MakeStore({});
  constexpr int kStores = 3;
  constexpr int kEach = 8;
  std::vector<std::unique_ptr<fileBackend>> stores;
  for (int i = 0; i < kStores; ++i) {
    stores.push_back(newFileBackend(path));
    // Every backend is unlocked before the first save, so each starts from the empty table and
    // must pick up the others' entries while saving.
    ASSERT_TRUE(stores.back()->Unlock(kPassword));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kStores; ++i) {
    // i is captured by value because the loop goes on changing it; each thread has its own
    // backend, so the file is the only thing they compete for.
    threads.emplace_back([&, i] {
      for (int n = 0; n < kEach; ++n) {
        const std::string ref = std::to_string(i) + "-" + std::to_string(n);
        EXPECT_TRUE(stores[static_cast<size_t>(i)]->Put(ref, ref));
      }
    });
  }
  for (auto& t : threads) t.join();
  // Reads the file afresh, since the backends used above also hold tables in memory. All 24
  // entries, 3 times 8, must be there.
  auto fresh = newFileBackend(path);
  ASSERT_TRUE(fresh->Unlock(kPassword));
  for (int i = 0; i < kStores; ++i) {
    for (int n = 0; n < kEach; ++n) {
      const std::string ref = std::to_string(i) + "-" + std::to_string(n);
      EXPECT_EQ(fresh->Get(ref), ref);
    }
  }
}

// Another manager set the store up anew under another password: its secrets cannot be read
// with this one's key, so this change is refused rather than written over them.
TEST_F(FileFixture, AStoreSetUpAnewElsewhereIsNotWrittenOver) {
  MakeStore({{"a", "1"}});
  auto stale = newFileBackend(path);
  ASSERT_TRUE(stale->Unlock(kPassword));
  // Without a file the next Unlock sets up a new store instead of refusing the other password;
  // stale still holds the old key.
  std::filesystem::remove(path);
  auto other = newFileBackend(path);
  ASSERT_TRUE(other->Unlock("另一个主密码"));
  ASSERT_TRUE(other->Put("theirs", "x"));
  const std::string theirs = FileText();
  ExpectError(stale->Put("b", "2"), "secrets 文件已被另一个 vesk 进程用其他主密码重新设置,本次更改未保存");
  EXPECT_EQ(FileText(), theirs);
}

TEST_F(FileFixture, EveryWriteSealsAfreshUnderTheSameSalt) {
  const std::string first = MakeStore({{"a", "1"}});
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->Unlock(kPassword));
  // Saving the value that is already there still counts as a write.
  ASSERT_TRUE(backend->Put("a", "1"));
  const auto before = nlohmann::json::parse(first);
  const auto after = FileJson();
  // The salt has to stay: other backends unlocked on this file hold a key derived from it.
  EXPECT_EQ(after["salt"], before["salt"]);
  EXPECT_NE(after["verifier"], before["verifier"]);
  EXPECT_NE(after["data"], before["data"]);
  EXPECT_EQ(OpenMember("data"), R"({"a":"1"})");
}

TEST_F(FileFixture, FailedWriteKeepsTheChangeForTheNextWrite) {
  MakeStore({{"a", "1"}});
  auto backend = newFileBackend(path);
  ASSERT_TRUE(backend->Unlock(kPassword));
  // A non-empty directory at the path defeats both renames and the removal between them.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/blocker");

  const auto put = backend->Put("a", "新的秘密");
  ASSERT_FALSE(put);
  // Only the start is compared, because the rest names paths and the system's own reason.
  EXPECT_EQ(put.error().Text().rfind("替换 secrets 文件失败: 重命名 ", 0), 0u)
      << put.error().Text();
  // The message may end up on a screen or in a log, so the secret must not appear in it.
  EXPECT_THAT(put.error().Text(), Not(HasSubstr("新的秘密")));
  EXPECT_TRUE(std::filesystem::exists(path + ".tmp"));
  // The change is held in memory although the save failed, and the next successful Put writes both
  // entries.
  EXPECT_EQ(backend->Get("a").value_or("?"), "新的秘密");

  std::filesystem::remove_all(path);
  ASSERT_TRUE(backend->Put("b", "2"));
  EXPECT_EQ(OpenMember("data"), R"({"a":"新的秘密","b":"2"})");
}

TEST_F(FileFixture, FailedSetUpLeavesNoStateAndCanBeRetried) {
  // A regular file where the directory should be: creating the directory fails, unwrapped.
  test::WriteText(dir.Path() + "/settings", "");
  const std::string blocked = dir.Path() + "/settings/secrets.enc";
  auto backend = newFileBackend(blocked);
  // The second attempt would reveal anything the first left behind, such as a backend that counts
  // as unlocked without a file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto unlocked = backend->Unlock(kPassword);
    ASSERT_FALSE(unlocked);
    EXPECT_EQ(unlocked.error().Text().rfind("创建目录 ", 0), 0u) << unlocked.error().Text();
    EXPECT_TRUE(backend->Locked());
    EXPECT_FALSE(backend->HasStore());
    ExpectError(backend->Put("a", "1"), "secrets 后端已锁定,需要主密码");
  }

  std::filesystem::remove(dir.Path() + "/settings");
  ASSERT_TRUE(backend->Unlock(kPassword));
  ASSERT_TRUE(backend->Put("a", "1"));
  auto reopened = newFileBackend(blocked);
  ASSERT_TRUE(reopened->Unlock(kPassword));
  EXPECT_EQ(reopened->Get("a").value_or("?"), "1");
}

}  // namespace
}  // namespace vesk::secrets
