#include "base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_home.hpp"

namespace vesk {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(WriteFileAtomically, CreatesPrivateDirectoriesAndFile) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/a/b/config.json";
  ASSERT_TRUE(WriteFileAtomically(path, "{}"));
  EXPECT_EQ(*ReadFile(path), "{}");
  EXPECT_EQ(ModeOf(tmp.path() + "/a"), 0700u);
  EXPECT_EQ(ModeOf(tmp.path() + "/a/b"), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(WriteFileAtomically, ReplacesAndTightensAStaleTemporaryFile) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/f";
  ASSERT_TRUE(WriteFileAtomically(path, "old contents that are longer"));
  {
    std::FILE* stale = std::fopen((path + ".tmp").c_str(), "w");
    std::fputs("garbage garbage garbage garbage", stale);
    std::fclose(stale);
    ::chmod((path + ".tmp").c_str(), 0644);
  }
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  EXPECT_EQ(*ReadFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(WriteFileAtomically, RenameOverADirectoryFallsBackAndReportsTheStep) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/cfg";
  std::filesystem::create_directories(path + "/inside");  // not removable by unlink
  auto replaced = WriteFileAtomically(path, "x");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceStep::Rename);
  EXPECT_EQ(*ReadFile(path + ".tmp"), "x");
}

TEST(WriteFileAtomically, ReportsTheDirectoryStep) {
  test::TempDir tmp;
  ASSERT_TRUE(WriteFileAtomically(tmp.path() + "/plain", "x"));
  auto replaced = WriteFileAtomically(tmp.path() + "/plain/sub/file", "y");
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
