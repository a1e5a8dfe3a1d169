/*
 * Exercises FileLock: a generation count that outlives each holder, a bounded wait for a lock held
 * elsewhere, and the error when the directory is missing.
 */
#include "base/file_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/files.hpp"
#include "support/temp_home.hpp"

namespace vesk {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, CountsReplacementsAcrossHolders) {
  test::TempDir dir;
  const std::string path = JoinPath(dir.Path(), "config.json.lock");
  EXPECT_EQ(FileLock::PeekGeneration(path), 0u);  // no file yet
  {
    // The inner scope releases the lock at its end; the later Acquire has no waiting time and
    // needs it free.
    auto lock = FileLock::Acquire(path, 0ms);
    ASSERT_TRUE(lock) << lock.error().Text();
    EXPECT_EQ(lock->Generation(), 0u);
    // A failed Advance turns into 0 and so cannot match the expected count.
    ASSERT_EQ(lock->Advance().value_or(0), 1u);
    ASSERT_EQ(lock->Advance().value_or(0), 2u);
  }
  EXPECT_EQ(FileLock::PeekGeneration(path), 2u);
  auto again = FileLock::Acquire(path, 0ms);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Generation(), 2u);
}

TEST(FileLock, ASecondHolderWaitsItsTurnOrGivesUp) {
  test::TempDir dir;
  const std::string path = JoinPath(dir.Path(), "x.lock");
  auto first = FileLock::Acquire(path, 0ms);
  ASSERT_TRUE(first);

  // Held elsewhere for longer than the wait: a clear error, not a lock.
  auto refused = std::async(std::launch::async, [&] { return FileLock::Acquire(path, 50ms); });
  // Waits for the refused attempt to finish while `first` still holds the lock.
  const auto busy = refused.get();
  ASSERT_FALSE(busy);
  EXPECT_NE(busy.error().Text().find("正被另一个 vesk 进程占用"), std::string::npos);

  // Released while waiting: the waiter gets it.
  auto waiter = std::async(std::launch::async, [&] { return FileLock::Acquire(path, 5s); });
  // Gives the waiter time to block. Should its thread start late, it finds the lock free and the
  // test still passes.
  std::this_thread::sleep_for(50ms);
  first = FileLock::Acquire(JoinPath(dir.Path(), "other.lock"), 0ms);  // drops the held lock
  EXPECT_TRUE(waiter.get());
}

// Acquire may create the lock file but not the directory it lies in.
TEST(FileLock, AMissingDirectoryIsNotFound) {
  test::TempDir dir;
  const auto lock = FileLock::Acquire(JoinPath(dir.Path(), "no/such.lock"), 0ms);
  ASSERT_FALSE(lock);
  EXPECT_TRUE(lock.error().Is(ErrorKind::kNotFound));
}

}  // namespace
}  // namespace vesk
