#include "base/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/file_mode.hpp"
#include "support/temp_home.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFile, CreatesPrivateDirectoriesAndFile) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/a/b/config.json";
  ASSERT_TRUE(ReplaceFile(path, "{}"));
  EXPECT_EQ(*ReadFile(path), "{}");
  test::ExpectPermissions(tmp.path() + "/a", 0700);
  test::ExpectPermissions(tmp.path() + "/a/b", 0700);
  test::ExpectPermissions(path, 0600);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(ReplaceFile, ReplacesAndTightensAStaleTemporaryFile) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/f";
  ASSERT_TRUE(ReplaceFile(path, "old contents that are longer"));
  {
    std::FILE* stale = std::fopen((path + ".tmp").c_str(), "w");
    std::fputs("garbage garbage garbage garbage", stale);
    std::fclose(stale);
    fs::permissions(path + ".tmp", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
  }
  ASSERT_TRUE(ReplaceFile(path, "new"));
  EXPECT_EQ(*ReadFile(path), "new");
  test::ExpectPermissions(path, 0600);
}

TEST(ReplaceFile, RenameOverADirectoryFallsBackAndReportsTheStep) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/cfg";
  fs::create_directories(path + "/inside");  // not removable by unlink
  auto replaced = ReplaceFile(path, "x");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceStep::Rename);
  EXPECT_EQ(*ReadFile(path + ".tmp"), "x");
}

TEST(ReplaceFile, ReportsTheDirectoryStep) {
  test::TempDir tmp;
  ASSERT_TRUE(ReplaceFile(tmp.path() + "/plain", "x"));
  auto replaced = ReplaceFile(tmp.path() + "/plain/sub/file", "y");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceStep::CreateDir);
}

TEST(ReadFile, MissingFileIsNotFound) {
  test::TempDir tmp;
  auto read = ReadFile(tmp.path() + "/none");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().is(ErrorKind::NotFound));
}

}  // namespace
}  // namespace vesk
