#include "secrets/cross_store_backend.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "secrets/file_backend.hpp"
#include "support/temp_home.hpp"

namespace vesk::secrets {
namespace {

constexpr const char* kPassword = "主密码";

// Two real secrets files stand for the chosen store and the other one: the rule does not depend
// on the kind of either.
struct TwoStores : ::testing::Test {
  test::TempDir dir;
  std::string chosen_path = dir.Path() + "/chosen.enc";
  std::string other_path = dir.Path() + "/other.enc";

  static void Seal(const std::string& path, const SecretTable& table) {
    auto store = newFileBackend(path);
    ASSERT_TRUE(store->Unlock(kPassword));
    for (const auto& [ref, secret] : table) ASSERT_TRUE(store->Put(ref, secret));
  }
  static std::unique_ptr<fileBackend> Reopen(const std::string& path, bool unlocked) {
    auto store = newFileBackend(path);
    if (unlocked) {
      EXPECT_TRUE(store->Unlock(kPassword));
    }
    return store;
  }
  std::unique_ptr<CrossStoreBackend> Both(bool chosen_unlocked, bool other_unlocked) {
    return std::make_unique<CrossStoreBackend>(Reopen(chosen_path, chosen_unlocked),
                                               Reopen(other_path, other_unlocked));
  }
  static std::string GetText(Backend& store, const std::string& ref) {
    auto secret = store.Get(ref);
    return secret ? *secret : secret.error().Text();
  }
};

TEST_F(TwoStores, ASecretOnlyInTheOtherStoreNeedsItsMasterPassword) {
  Seal(chosen_path, {{"mine", "chosen"}});
  Seal(other_path, {{"theirs", "other"}});
  auto store = Both(/*chosen_unlocked=*/true, /*other_unlocked=*/false);
  EXPECT_EQ(GetText(*store, "mine"), "chosen");
  EXPECT_EQ(GetText(*store, "theirs"), ErrSecretLocked().Text());
  // Saving still needs nothing: the chosen store is open.
  EXPECT_FALSE(store->Locked());

  const auto wrong = store->Unlock("错的");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().Is(ErrorKind::kWrongPassword));
  EXPECT_EQ(GetText(*store, "theirs"), ErrSecretLocked().Text());
  ASSERT_TRUE(store->Unlock(kPassword));
  EXPECT_EQ(GetText(*store, "theirs"), "other");
  EXPECT_EQ(GetText(*store, "nowhere"), ErrSecretNotFound().Text());
}

TEST_F(TwoStores, ALockedChosenStoreIsPassedOverForASecretTheOtherHolds) {
  Seal(chosen_path, {{"both", "newer"}, {"mine", "chosen"}});
  Seal(other_path, {{"both", "older"}, {"theirs", "other"}});
  auto store = Both(/*chosen_unlocked=*/false, /*other_unlocked=*/true);
  EXPECT_EQ(GetText(*store, "theirs"), "other");
  // What the locked store may hold is not guessed at: the caller asks for its master password.
  EXPECT_EQ(GetText(*store, "mine"), ErrSecretLocked().Text());
  EXPECT_TRUE(store->Locked());
  ASSERT_TRUE(store->Unlock(kPassword));
  EXPECT_EQ(GetText(*store, "mine"), "chosen");
  EXPECT_EQ(GetText(*store, "both"), "newer");
}

TEST_F(TwoStores, WritesGoToTheChosenStoreAndDropTheOtherCopyWhereItIsOpen) {
  Seal(chosen_path, {});
  Seal(other_path, {{"a", "old a"}, {"b", "old b"}, {"c", "old c"}});
  {
    auto store = Both(/*chosen_unlocked=*/true, /*other_unlocked=*/true);
    ASSERT_TRUE(store->Put("a", "new a"));
    ASSERT_TRUE(store->Delete("b"));
    EXPECT_EQ(GetText(*store, "a"), "new a");
    EXPECT_EQ(GetText(*store, "b"), ErrSecretNotFound().Text());
  }
  auto chosen = Reopen(chosen_path, true);
  EXPECT_EQ(GetText(*chosen, "a"), "new a");
  auto other = Reopen(other_path, true);
  EXPECT_EQ(GetText(*other, "a"), ErrSecretNotFound().Text());
  EXPECT_EQ(GetText(*other, "b"), ErrSecretNotFound().Text());
  EXPECT_EQ(GetText(*other, "c"), "old c");

  // Behind a master password nobody gave, the other file is left as it is.
  const std::string sealed = ReadFile(other_path).value_or("");
  {
    auto store = Both(/*chosen_unlocked=*/true, /*other_unlocked=*/false);
    ASSERT_TRUE(store->Put("c", "new c"));
  }
  EXPECT_EQ(ReadFile(other_path).value_or(""), sealed);
  EXPECT_EQ(GetText(*Reopen(chosen_path, true), "c"), "new c");
}

}  // namespace
}  // namespace vesk::secrets
