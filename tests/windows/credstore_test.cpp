// keyringBackend against the credential manager itself (Wine's, under test).
#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <gtest/gtest.h>
#include <wincred.h>

#include <optional>

#include "base/wide_windows.hpp"
#include "secrets/file_backend.hpp"
#include "secrets/keyring_backend.hpp"
#include "temp_dir.hpp"

namespace vesk::secrets {
namespace {

// Owned copies of the CREDENTIALW fields, so that an Entry outlives the buffer the system
// returned. Comment and alias are reduced to present or not, with null and empty text counting
// alike.
struct Entry {
  DWORD type;
  std::wstring target;
  std::wstring user;
  std::string blob;
  DWORD persist;
  DWORD flags;
  bool has_comment;
  bool has_alias;
  DWORD attribute_count;
};

// What the credential manager holds under the TargetName, read without the code under test.
std::optional<Entry> Stored(const std::string& target) {
  // CredReadW allocates one block, and the strings and blob of the credential point into it.
  // Everything is therefore copied into the Entry before CredFree.
  PCREDENTIALW c = nullptr;
  if (!::CredReadW(Widen(target).c_str(), CRED_TYPE_GENERIC, 0, &c)) {
    // Absence is the one failure expected here. Another error also returns nullopt but marks the
    // test as failed, so an expectation of absence cannot pass unnoticed on a broken read.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    return std::nullopt;
  }
  // UserName may be null, which std::wstring cannot be built from. The blob carries no terminator
  // and may contain zero bytes, so its length comes from CredentialBlobSize.
  Entry e{c->Type,
          c->TargetName,
          c->UserName != nullptr ? c->UserName : L"",
          std::string(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize),
          c->Persist,
          c->Flags,
          c->Comment != nullptr && *c->Comment != L'\0',
          c->TargetAlias != nullptr && *c->TargetAlias != L'\0',
          c->AttributeCount};
  ::CredFree(c);
  return e;
}

// An entry as an earlier version of the program left it.
void StoreOld(const std::string& ref, const std::string& secret) {
  // CREDENTIALW takes non-const pointers, so both wide strings are named locals that live until
  // CredWriteW returns. The user name is the bare reference, without the service prefix.
  std::wstring target = Widen("tarnwick:" + ref);
  std::wstring user = Widen(ref);
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = target.data();
  c.UserName = user.data();
  c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  c.CredentialBlobSize = static_cast<DWORD>(secret.size());
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  ASSERT_TRUE(::CredWriteW(&c, 0));
}

// Each test works on references of its own and leaves nothing behind.
class Keyring : public ::testing::Test {
 protected:
  // Puts the running test's name in front, for example "PutRemovesOldEntry-conn", so tests using
  // the same short name do not share an entry. The reference is recorded before it is used, so
  // cleanup covers a test that an ASSERT ends early.
  std::string Ref(const std::string& name) {
    const std::string ref =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
    refs_.push_back(ref);
    return ref;
  }
  // Deletes under both service prefixes whatever the test did. Results are ignored because an
  // entry may well be absent already.
  ~Keyring() override {
    for (const auto& ref : refs_) {
      for (const char* service : {"vesk:", "tarnwick:"}) {
        ::CredDeleteW(Widen(service + ref).c_str(), CRED_TYPE_GENERIC, 0);
      }
    }
  }

  keyringBackend backend_;
  std::vector<std::string> refs_;
};

TEST_F(Keyring, EntryHasTheFormatOtherVersionsRead) {
  const std::string ref = Ref("conn");
  const std::string secret = "pässwörd 密码 😀";
  ASSERT_TRUE(backend_.Put(ref, secret));
  // Read through Stored and not through Get, since a mistake made alike in writing and reading
  // would cancel out there.
  auto e = Stored("vesk:" + ref);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_EQ(e->target, Widen("vesk:" + ref));
  EXPECT_EQ(e->user, Widen(ref));
  EXPECT_EQ(e->blob, secret);  // UTF-8 bytes, no terminator
  EXPECT_EQ(e->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(e->flags, 0u);
  EXPECT_FALSE(e->has_comment);
  EXPECT_FALSE(e->has_alias);
  EXPECT_EQ(e->attribute_count, 0u);
}

TEST_F(Keyring, SecretsComeBackByteForByte) {
  // The explicit length 3 keeps the zero byte and the "b" after it; without it the string would
  // end at "a". The 2560 bytes are the largest size that SizeLimit shows to be accepted.
  for (const std::string& secret :
       {std::string("x"), std::string("密码 with blanks "), std::string("a\0b", 3),
        std::string("\xff\xfe not UTF-8"), std::string(2560, 's')}) {
    // The sizes 1, 19, 3, 12 and 2560 differ, so each secret gets its own entry. A new secret
    // needs another size to keep that so.
    const std::string ref = Ref(std::to_string(secret.size()));
    ASSERT_TRUE(backend_.Put(ref, secret));
    auto got = backend_.Get(ref);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, secret);
  }
}

TEST_F(Keyring, NonAsciiReferenceIsOneTargetName) {
  const std::string ref = Ref("连接") + KeyPassRef("");
  ASSERT_TRUE(backend_.Put(ref, "口令"));
  auto e = Stored("vesk:" + ref);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->target, L"vesk:" + Widen(ref));
  // The fallback differs from the expected text, so an error from Get fails the comparison instead
  // of being dereferenced.
  EXPECT_EQ(backend_.Get(ref).value_or(""), "口令");
}

TEST_F(Keyring, PutReplacesTheEarlierSecret) {
  const std::string ref = Ref("conn");
  ASSERT_TRUE(backend_.Put(ref, "first"));
  ASSERT_TRUE(backend_.Put(ref, "second"));
  EXPECT_EQ(backend_.Get(ref).value_or(""), "second");
}

TEST_F(Keyring, NotFoundIsItsOwnOutcome) {
  auto got = backend_.Get(Ref("nowhere"));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::kSecretNotFound));
  EXPECT_EQ(got.error().Text(), "密钥不存在");
  // Deleting what does not exist is a success, unlike reading it.
  EXPECT_TRUE(backend_.Delete(Ref("nowhere-either")));
}

TEST_F(Keyring, DeleteRemovesBothServices) {
  const std::string ref = Ref("conn");
  ASSERT_TRUE(backend_.Put(ref, "new"));
  // Must follow Put, which removes the old entry itself. In the other order only one entry would
  // be left for Delete to handle.
  StoreOld(ref, "old");
  ASSERT_TRUE(backend_.Delete(ref));
  EXPECT_FALSE(Stored("vesk:" + ref).has_value());
  EXPECT_FALSE(Stored("tarnwick:" + ref).has_value());
  // An old entry left behind would be picked up by Get and come back as the current one, so both
  // must be gone.
  EXPECT_TRUE(backend_.Get(ref).error().Is(ErrorKind::kSecretNotFound));
}

TEST_F(Keyring, OldEntryMovesOnFirstRead) {
  const std::string ref = Ref("conn");
  StoreOld(ref, "旧密码");
  // With no entry under the current prefix, Get falls back to the old one, writes it under the new
  // prefix and deletes the original. The checks below follow each of those effects.
  EXPECT_EQ(backend_.Get(ref).value_or(""), "旧密码");
  auto moved = Stored("vesk:" + ref);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->blob, "旧密码");
  EXPECT_EQ(moved->user, Widen(ref));
  EXPECT_FALSE(Stored("tarnwick:" + ref).has_value());
  // The old entry is gone by now, so this read can only be served by the moved one.
  EXPECT_EQ(backend_.Get(ref).value_or(""), "旧密码");
}

TEST_F(Keyring, CurrentEntryWinsOverOld) {
  const std::string ref = Ref("conn");
  ASSERT_TRUE(backend_.Put(ref, "current"));
  // Written after Put so that both entries exist at once, with different secrets to tell which one
  // Get returned.
  StoreOld(ref, "old");
  EXPECT_EQ(backend_.Get(ref).value_or(""), "current");
  EXPECT_TRUE(Stored("tarnwick:" + ref).has_value());  // only Put and Delete remove it
}

TEST_F(Keyring, PutRemovesOldEntry) {
  const std::string ref = Ref("conn");
  StoreOld(ref, "old");
  ASSERT_TRUE(backend_.Put(ref, "new"));
  EXPECT_FALSE(Stored("tarnwick:" + ref).has_value());
}

// Put accepts 2560 bytes and refuses 2561. A refusal leaves the current entry with its earlier
// secret, but the entry under the old prefix is already gone by then.
TEST_F(Keyring, SizeLimit) {
  const std::string ref = Ref("conn");
  ASSERT_TRUE(backend_.Put(ref, std::string(2560, 'a')));
  EXPECT_EQ(Stored("vesk:" + ref)->blob.size(), 2560u);

  StoreOld(ref, "old");
  auto refused = backend_.Put(ref, std::string(2561, 'b'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(), "data passed to Set was too big");
  EXPECT_FALSE(Stored("tarnwick:" + ref).has_value());  // deleted before the refusal
  EXPECT_EQ(Stored("vesk:" + ref)->blob, std::string(2560, 'a'));
}

TEST_F(Keyring, ProbeWorksAndLeavesNothing) {
  EXPECT_TRUE(keyringBackend::available());
  // This name does not come from Ref, so the fixture would not clean it up; the probe has to
  // remove its own entry.
  EXPECT_FALSE(Stored("vesk:probe-availability").has_value());
}

TEST_F(Keyring, AlwaysOpen) {
  EXPECT_FALSE(backend_.Locked());
  EXPECT_TRUE(backend_.HasStore());
  // There is no master password here, so an arbitrary text is accepted.
  EXPECT_TRUE(backend_.Unlock("anything"));
  EXPECT_EQ(backend_.Name(), "系统凭据管理器");
}

// A password saved to secrets.enc while the credential manager did not work is found once it
// does, after the file's master password; a password saved again goes to the credential manager.
TEST_F(Keyring, ASecretInTheFileIsFoundWhenTheCredentialManagerIsChosen) {
  test::TempDir dir;
  const std::string ref = Ref("in-file");
  {
    // The scope ends this backend before Default opens the same folder, so the secret has to come
    // from the disk.
    auto file = newFileBackend(dir.Path() + "\\secrets.enc");
    ASSERT_TRUE(file->Unlock("主密码"));
    ASSERT_TRUE(file->Put(ref, "来自文件"));
  }
  auto store = Default(dir.Path());
  EXPECT_EQ(store->Name(), "系统凭据管理器");
  EXPECT_FALSE(store->Locked());
  // The store as a whole reports itself unlocked, yet a reference missing from the credential
  // manager may still be in the sealed file. Get answers "locked" rather than "not found", so the
  // caller can know to ask for the master password.
  EXPECT_TRUE(store->Get(ref).error().Is(ErrorKind::kSecretLocked));
  ASSERT_TRUE(store->Unlock("主密码"));
  EXPECT_EQ(store->Get(ref).value_or("?"), "来自文件");

  ASSERT_TRUE(store->Put(ref, "新的"));
  EXPECT_EQ(Stored("vesk:" + ref)->blob, "新的");
  // A fresh backend reads the file again, which shows that Put removed the outdated copy on disk
  // and not just in the memory of the store.
  auto file = newFileBackend(dir.Path() + "\\secrets.enc");
  ASSERT_TRUE(file->Unlock("主密码"));
  EXPECT_TRUE(file->Get(ref).error().Is(ErrorKind::kSecretNotFound));
}

}  // namespace
}  // namespace vesk::secrets
