#include "secrets/keyring_backend.hpp"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "command.hpp"
#include "secrets/credstore.hpp"
#include "secrets/cross_store_backend.hpp"
#include "secrets/file_backend.hpp"
#include "support/temp_home.hpp"
#include "test_keyring.hpp"

namespace vesk::secrets {
namespace {

using ::testing::HasSubstr;

constexpr const char* kTooBig = "data passed to Set was too big";

// References unique to the test and the process, since the tests share one keyring; whatever a
// test stores under them is removed afterwards under both service names.
struct KeyringFixture : ::testing::Test {
  keyringBackend backend;
  std::vector<std::string> refs;

  // The macro returns from SetUp when there is no test keyring, and the test body is then not run.
  // TearDown still is, but refs is empty by then, so the keyring is not touched.
  void SetUp() override { VESK_REQUIRE_TEST_KEYRING(); }
  void TearDown() override {
    // Results are ignored because many entries are already gone, or never existed under one of the
    // two names.
    for (const auto& ref : refs) {
      (void)credstore::DeleteEntry("vesk", ref);
      (void)credstore::DeleteEntry("tarnwick", ref);
    }
  }
  // The name is recorded before the test stores anything, so the entry is cleaned up even if an
  // assertion ends the test early.
  std::string Ref(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    refs.push_back(std::string(info->name()) + "-" + std::to_string(::getpid()) + "-" + name);
    return refs.back();
  }
};

void ExpectNotFound(const Result<std::string>& read) {
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().Is(ErrorKind::kSecretNotFound)) << read.error().Text();
}

TEST(CredentialStore, RefusesOversizedDataBeforeAskingTheSystem) {
  // No keyring needed: the refusal comes before any call to the system.
  const auto big = credstore::WriteEntry("vesk", "r", std::string(2561, 'x'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Text(), kTooBig);
  // The service name has its own limit of 511 bytes, and exceeding it gives the same message.
  const auto long_service = credstore::WriteEntry(std::string(512, 's'), "r", "x");
  ASSERT_FALSE(long_service);
  EXPECT_EQ(long_service.error().Text(), kTooBig);
}

TEST_F(KeyringFixture, CredentialStoreTellsNotFoundFromOtherOutcomes) {
  const std::string ref = Ref("entry");
  ExpectNotFound(credstore::ReadEntry("vesk", ref));
  const auto delete_missing = credstore::DeleteEntry("vesk", ref);
  ASSERT_FALSE(delete_missing);
  EXPECT_TRUE(delete_missing.error().Is(ErrorKind::kSecretNotFound));

  ASSERT_TRUE(credstore::WriteEntry("vesk", ref, "one"));
  // Writing to an existing reference replaces the value and is not an error.
  ASSERT_TRUE(credstore::WriteEntry("vesk", ref, "two"));
  EXPECT_EQ(credstore::ReadEntry("vesk", ref).value_or("?"), "two");
  // The service name is part of an entry's identity, so the same reference under the other name is
  // not found.
  ExpectNotFound(credstore::ReadEntry("tarnwick", ref));
  ASSERT_TRUE(credstore::DeleteEntry("vesk", ref));
  ExpectNotFound(credstore::ReadEntry("vesk", ref));

  // The longest service name accepted, one byte below the refused case above.
  const std::string service511(511, 's');
  ASSERT_TRUE(credstore::WriteEntry(service511, ref, "x"));
  EXPECT_TRUE(credstore::DeleteEntry(service511, ref));
}

TEST_F(KeyringFixture, LibraryMessagesStayOffTheConsole) {
  // libsecret has been seen to print GLib criticals mid-dialogue; once the store is in use,
  // nothing GLib logs may reach standard error.
  ExpectNotFound(credstore::ReadEntry("vesk", Ref("quiet")));
  ::testing::internal::CaptureStderr();
  // The read above has put the store in use, which these two messages rely on; logged earlier,
  // they could still reach standard error.
  g_warning("a library warning");
  g_critical("a library critical");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(KeyringFixture, EntryHasTheDocumentedAttributesAndLabel) {
  const std::string ref = Ref("form");
  ASSERT_TRUE(backend.Put(ref, "值 value"));
  // An independent client finds the item by its attributes alone.
  const auto found = test::RunCommand(
      {"/usr/bin/secret-tool", "search", "--all", "service", "vesk", "reference", ref},
      {.unset = {}, .with_stderr = true});
  ASSERT_EQ(found.status, 0);
  // The label joins service and reference with a colon, and the secret below is stored as plain
  // text, so other keyring tools can show both.
  EXPECT_THAT(found.output, HasSubstr("label = vesk:" + ref + "\n"));
  EXPECT_THAT(found.output, HasSubstr("attribute.service = vesk\n"));
  EXPECT_THAT(found.output, HasSubstr("attribute.reference = " + ref + "\n"));
  EXPECT_THAT(found.output, HasSubstr("secret = 值 value\n"));
}

TEST_F(KeyringFixture, StoresReadsAndDeletesSecretsByteForByte) {
  const std::string password = Ref("pw");
  const std::string passphrase = KeyPassRef(password);
  // KeyPassRef builds this name without going through Ref, so it has to be added by hand to be
  // cleaned up.
  refs.push_back(passphrase);
  EXPECT_EQ(passphrase, password + "#keypass");
  // This backend has no lock of its own: it is open from the start, always has a store, and Unlock
  // accepts whatever it is given.
  EXPECT_FALSE(backend.Locked());
  EXPECT_TRUE(backend.HasStore());
  EXPECT_EQ(backend.Name(), "系统凭据管理器");
  EXPECT_TRUE(backend.Unlock("ignored"));

  const std::string chinese = "密码🔑 \t<&> ünïcode";
  ASSERT_TRUE(backend.Put(password, chinese));
  ASSERT_TRUE(backend.Put(passphrase, "口令"));
  EXPECT_EQ(backend.Get(password).value_or("?"), chinese);
  EXPECT_EQ(backend.Get(passphrase).value_or("?"), "口令");
  EXPECT_EQ(credstore::ReadEntry("vesk", password).value_or("?"), chinese);

  ASSERT_TRUE(backend.Delete(password));
  const auto gone = backend.Get(password);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Text(), "密钥不存在");
  EXPECT_TRUE(gone.error().Is(ErrorKind::kSecretNotFound));
  // The backend treats deleting an absent entry as success, whereas credstore::DeleteEntry reports
  // it as not found.
  EXPECT_TRUE(backend.Delete(password));
  // Password and passphrase are separate entries, and removing one leaves the other.
  EXPECT_EQ(backend.Get(passphrase).value_or("?"), "口令");
}

TEST_F(KeyringFixture, SecretSizeLimitIs2560Bytes) {
  const std::string ref = Ref("size");
  const std::string largest(2560, 'z');
  ASSERT_TRUE(backend.Put(ref, largest));
  EXPECT_EQ(backend.Get(ref).value_or("?"), largest);

  // The entry of the earlier name is removed before the write is refused.
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", ref, "old"));
  const auto too_big = backend.Put(ref, std::string(2561, 'z'));
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().Text(), kTooBig);
  ExpectNotFound(credstore::ReadEntry("tarnwick", ref));
  // The refused write leaves the previous value under the current name, so only the earlier-named
  // entry is lost.
  EXPECT_EQ(backend.Get(ref).value_or("?"), largest);
}

TEST_F(KeyringFixture, GetMovesAnEntryOfTheEarlierName) {
  const std::string ref = Ref("old");
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", ref, "旧密码"));
  // With nothing under "vesk", Get falls back to "tarnwick", writes the value under "vesk" and
  // removes the old entry; the second Get below then finds it under the current name.
  EXPECT_EQ(backend.Get(ref).value_or("?"), "旧密码");
  EXPECT_EQ(credstore::ReadEntry("vesk", ref).value_or("?"), "旧密码");
  ExpectNotFound(credstore::ReadEntry("tarnwick", ref));
  EXPECT_EQ(backend.Get(ref).value_or("?"), "旧密码");
}

TEST_F(KeyringFixture, CurrentEntryWinsOverTheEarlierName) {
  const std::string ref = Ref("both");
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", ref, "old"));
  ASSERT_TRUE(credstore::WriteEntry("vesk", ref, "new"));
  EXPECT_EQ(backend.Get(ref).value_or("?"), "new");
  // Not consulted, so not moved either.
  EXPECT_EQ(credstore::ReadEntry("tarnwick", ref).value_or("?"), "old");
}

TEST_F(KeyringFixture, PutAndDeleteRemoveTheEarlierName) {
  const std::string put = Ref("put");
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", put, "old"));
  ASSERT_TRUE(backend.Put(put, "new"));
  ExpectNotFound(credstore::ReadEntry("tarnwick", put));
  EXPECT_EQ(backend.Get(put).value_or("?"), "new");

  const std::string del = Ref("delete");
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", del, "old"));
  // With entries under both names, Delete has to remove both; otherwise a later Get would fall
  // back to the old one and bring the secret back.
  ASSERT_TRUE(credstore::WriteEntry("vesk", del, "new"));
  ASSERT_TRUE(backend.Delete(del));
  ExpectNotFound(credstore::ReadEntry("tarnwick", del));
  ExpectNotFound(credstore::ReadEntry("vesk", del));

  // Only under the earlier name: Delete removes it and succeeds.
  ASSERT_TRUE(credstore::WriteEntry("tarnwick", del, "old"));
  ASSERT_TRUE(backend.Delete(del));
  ExpectNotFound(credstore::ReadEntry("tarnwick", del));
}

// The file was chosen (the keyring failed the probe), yet the keyring still holds what an earlier
// run saved there: it is found without the file's master password, and a new secret goes to the
// file and drops the keyring's copy, so that the older one cannot come back later.
TEST_F(KeyringFixture, ASecretInTheKeyringIsFoundBesideALockedFile) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/secrets.enc";
  {
    auto file = newFileBackend(path);
    ASSERT_TRUE(file->Unlock("主密码"));
  }
  const std::string ref = Ref("beside-file");
  ASSERT_TRUE(backend.Put(ref, "来自密钥环"));
  CrossStoreBackend store(newFileBackend(path),
                          std::make_unique<keyringBackend>(keyringBackend::kProbeBound));
  EXPECT_EQ(store.Get(ref).value_or("?"), "来自密钥环");
  EXPECT_TRUE(store.Locked());
  EXPECT_TRUE(store.Get(Ref("nowhere")).error().Is(ErrorKind::kSecretLocked));

  ASSERT_TRUE(store.Unlock("主密码"));
  ASSERT_TRUE(store.Put(ref, "新的"));
  ExpectNotFound(credstore::ReadEntry("vesk", ref));
  EXPECT_EQ(store.Get(ref).value_or("?"), "新的");
}

}  // namespace
}  // namespace vesk::secrets
