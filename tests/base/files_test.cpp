#include "base/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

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

TEST(ReadFile, RefusesWhatIsNotARegularFile) {
  test::TempDir tmp;
  const std::string zero = tmp.path() + "/zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string fifo = tmp.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& path : {zero, fifo}) {
    auto read = std::async(std::launch::async, [&] { return ReadFile(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading " << path << " does not return";
      // Give the waiting open a writer and an end, so that the test can finish.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      continue;
    }
    const auto got = read.get();
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().text(), path + " 不是普通文件,拒绝读取");
  }

  auto dir = ReadFile(tmp.path());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().text(), "read " + tmp.path() + ": Is a directory");
}

TEST(ReadFile, RefusesAFileOverItsLimit) {
  test::TempDir tmp;
  const std::string path = tmp.path() + "/f";
  test::WriteText(path, "12345");
  EXPECT_EQ(ReadFile(path, 5), "12345");
  EXPECT_EQ(ReadFile(path), "12345");
  auto over = ReadFile(path, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), path + " 过大,超过 4 字节的上限");

  const std::string big(200000, 'x');
  test::WriteText(path, big);
  EXPECT_EQ(ReadFile(path), big);
  EXPECT_TRUE(ReadFile(path, 0).error().text().ends_with("超过 0 字节的上限"));
  test::WriteText(path, "");
  EXPECT_EQ(ReadFile(path, 0), "");
}

}  // namespace
}  // namespace vesk
