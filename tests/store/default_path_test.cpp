#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/temp_home.hpp"

namespace vesk::store {
namespace {

namespace fs = std::filesystem;

TEST(DefaultPath, FreshHomeCreatesNothing) {
  test::TempHome home;
  auto path = DefaultPath();
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(*path, home.path() + "/.vesk/config.json");
  EXPECT_TRUE(fs::is_empty(home.path()));

  auto cfg = New(*path).Load();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(*cfg, (Config{1, {}}));
  EXPECT_TRUE(fs::is_empty(home.path()));

  ASSERT_TRUE(New(*path).Save(*cfg));
  EXPECT_EQ(fs::status(home.path() + "/.vesk").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(*path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(DefaultPath, MovesTheOldDirectoryOnce) {
  test::TempHome home;
  test::WriteText(home.path() + "/.tarnwick/config.json",
                  R"({"version":1,"connections":[{"id":"x"}]})");
  test::WriteText(home.path() + "/.tarnwick/known_hosts", "k");

  auto path = DefaultPath();
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(*path, home.path() + "/.vesk/config.json");
  EXPECT_FALSE(fs::exists(home.path() + "/.tarnwick"));
  EXPECT_EQ(ReadFile(home.path() + "/.vesk/known_hosts"), "k");
  auto cfg = New(*path).Load();
  ASSERT_TRUE(cfg);
  ASSERT_EQ(cfg->Connections.size(), 1u);
  EXPECT_EQ(cfg->Connections[0].ID, "x");

  // A later old directory is never looked at again.
  test::WriteText(home.path() + "/.tarnwick/config.json", "{}");
  ASSERT_TRUE(DefaultPath());
  EXPECT_TRUE(fs::exists(home.path() + "/.tarnwick/config.json"));
  EXPECT_EQ(ReadFile(home.path() + "/.vesk/known_hosts"), "k");
}

TEST(DefaultPath, BothDirectoriesLeaveTheOldOneAlone) {
  test::TempHome home;
  test::WriteText(home.path() + "/.tarnwick/config.json", "old");
  test::WriteText(home.path() + "/.vesk/config.json", "new");
  ASSERT_TRUE(DefaultPath());
  EXPECT_EQ(ReadFile(home.path() + "/.tarnwick/config.json"), "old");
  EXPECT_EQ(ReadFile(home.path() + "/.vesk/config.json"), "new");
}

TEST(DefaultPath, AnOldPathOfAnyKindIsMoved) {
  test::TempHome home;
  test::WriteText(home.path() + "/.tarnwick", "a file");
  ASSERT_TRUE(DefaultPath());
  EXPECT_EQ(ReadFile(home.path() + "/.vesk"), "a file");
}

TEST(DefaultPath, FailedMoveIsReported) {
  test::TempHome home;
  test::WriteText(home.path() + "/.tarnwick/config.json", "old");
  // A dangling link counts as missing, yet a directory cannot be renamed over it.
  fs::create_symlink(home.path() + "/nowhere", home.path() + "/.vesk");
  auto path = DefaultPath();
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().text(), "迁移旧配置目录失败: rename " + home.path() + "/.tarnwick " +
                                     home.path() + "/.vesk: Not a directory");
  EXPECT_EQ(ReadFile(home.path() + "/.tarnwick/config.json"), "old");
}

}  // namespace
}  // namespace vesk::store
