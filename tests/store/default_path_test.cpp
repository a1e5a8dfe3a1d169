/*
 * Checks the default configuration path under a temporary home, including the move of a .tarnwick
 * directory to .vesk. Looking up the path may rename but creates nothing; a new .vesk appears with
 * the first save. The move is tried only while .vesk counts as missing, so a second lookup leaves
 * a new .tarnwick where it is. Each test sets up its TempHome first, because the lookup depends on
 * the current home.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/file_mode.hpp"
#include "support/system_failure.hpp"
#include "support/temp_home.hpp"

namespace vesk::store {
namespace {

namespace fs = std::filesystem;

// Where the configuration goes under `home`, in the platform's own separators.
std::string ConfigUnder(const std::string& home) {
  return JoinPath(JoinPath(home, ".vesk"), "config.json");
}

TEST(DefaultPath, FreshHomeCreatesNothing) {
  test::TempHome home;
  auto path = DefaultPath();
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*path, ConfigUnder(home.Path()));
  EXPECT_TRUE(fs::is_empty(home.Path()));

  auto cfg = New(*path).Load();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(*cfg, (Config{1, {}}));
  EXPECT_TRUE(fs::is_empty(home.Path()));

  // The save makes both the directory and the file, and opens them to their owner alone.
  ASSERT_TRUE(New(*path).Save(*cfg));
  test::ExpectPermissions(home.Path() + "/.vesk", 0700);
  test::ExpectPermissions(*path, 0600);
}

TEST(DefaultPath, MovesTheOldDirectoryOnce) {
  test::TempHome home;
  test::WriteText(home.Path() + "/.tarnwick/config.json",
                  R"({"version":1,"connections":[{"id":"x"}]})");
  // A second file shows that the whole directory moves and not just config.json.
  test::WriteText(home.Path() + "/.tarnwick/known_hosts", "k");

  auto path = DefaultPath();
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(*path, ConfigUnder(home.Path()));
  EXPECT_FALSE(fs::exists(home.Path() + "/.tarnwick"));
  EXPECT_EQ(ReadFile(home.Path() + "/.vesk/known_hosts"), "k");
  auto cfg = New(*path).Load();
  ASSERT_TRUE(cfg);
  ASSERT_EQ(cfg->Connections.size(), 1u);
  EXPECT_EQ(cfg->Connections[0].ID, "x");

  // A later old directory is never looked at again.
  test::WriteText(home.Path() + "/.tarnwick/config.json", "{}");
  ASSERT_TRUE(DefaultPath());
  EXPECT_TRUE(fs::exists(home.Path() + "/.tarnwick/config.json"));
  EXPECT_EQ(ReadFile(home.Path() + "/.vesk/known_hosts"), "k");
}

TEST(DefaultPath, BothDirectoriesLeaveTheOldOneAlone) {
  test::TempHome home;
  // Neither text is JSON: finding the path must not depend on parsing a file.
  test::WriteText(home.Path() + "/.tarnwick/config.json", "old");
  test::WriteText(home.Path() + "/.vesk/config.json", "new");
  ASSERT_TRUE(DefaultPath());
  EXPECT_EQ(ReadFile(home.Path() + "/.tarnwick/config.json"), "old");
  EXPECT_EQ(ReadFile(home.Path() + "/.vesk/config.json"), "new");
}

TEST(DefaultPath, AnOldPathOfAnyKindIsMoved) {
  test::TempHome home;
  // The move is a rename, so a plain file is moved like a directory and ends up as a file named
  // .vesk.
  test::WriteText(home.Path() + "/.tarnwick", "a file");
  ASSERT_TRUE(DefaultPath());
  EXPECT_EQ(ReadFile(home.Path() + "/.vesk"), "a file");
}

TEST(DefaultPath, FailedMoveIsReported) {
  test::TempHome home;
  test::WriteText(home.Path() + "/.tarnwick/config.json", "old");
  // A dangling link counts as missing, yet a directory cannot be renamed over it.
  std::error_code linked;
  fs::create_symlink(home.Path() + "/nowhere", home.Path() + "/.vesk", linked);
  // Windows lets only administrators and developer mode make symbolic links.
  if (linked) GTEST_SKIP() << "cannot make a symbolic link: " << linked.message();
  auto path = DefaultPath();
  ASSERT_FALSE(path);
  // The message names the step, both paths and then the system's reason.
  test::ExpectSystemFailure(path.error().Text(),
                            "迁移旧配置目录失败: 重命名 " + JoinPath(home.Path(), ".tarnwick") +
                                " 为 " + JoinPath(home.Path(), ".vesk") + ": ",
                            std::errc::not_a_directory);
  // After a failed rename the old directory must still be complete, as it holds the only copy.
  EXPECT_EQ(ReadFile(home.Path() + "/.tarnwick/config.json"), "old");
}

}  // namespace
}  // namespace vesk::store
