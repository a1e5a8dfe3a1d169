/*
 * Checks the file helpers against a real temporary directory. WriteFileAtomically is followed
 * through its ".tmp" file and the step it reports on failure; ReadFile and ReadFileInPieces are
 * held to the same size limit and the same error text.
 */
#include "base/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/file_mode.hpp"
#include "support/temp_home.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileAtomically, CreatesPrivateDirectoriesAndFile) {
  test::TempDir tmp;
  const std::string path = tmp.Path() + "/a/b/config.json";
  ASSERT_TRUE(WriteFileAtomically(path, "{}"));
  EXPECT_EQ(*ReadFile(path), "{}");
  test::ExpectPermissions(tmp.Path() + "/a", 0700);
  test::ExpectPermissions(tmp.Path() + "/a/b", 0700);
  test::ExpectPermissions(path, 0600);
  // The temporary file must have become the target, not been copied to it and left behind.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(WriteFileAtomically, ReplacesAndTightensAStaleTemporaryFile) {
  test::TempDir tmp;
  const std::string path = tmp.Path() + "/f";
  ASSERT_TRUE(WriteFileAtomically(path, "old contents that are longer"));
  {
    // The left-over is longer than the new contents and readable by others, so a write that failed
    // to truncate it or kept its mode would show in the checks below.
    std::FILE* stale = std::fopen((path + ".tmp").c_str(), "w");
    std::fputs("garbage garbage garbage garbage", stale);
    std::fclose(stale);
    fs::permissions(path + ".tmp", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
  }
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  EXPECT_EQ(*ReadFile(path), "new");
  test::ExpectPermissions(path, 0600);
}

TEST(WriteFileAtomically, RenameOverADirectoryFallsBackAndReportsTheStep) {
  test::TempDir tmp;
  const std::string path = tmp.Path() + "/cfg";
  // A directory with something in it can neither be replaced by a rename nor unlinked first, so
  // both ways of putting the file in place fail.
  fs::create_directories(path + "/inside");  // not removable by unlink
  auto replaced = WriteFileAtomically(path, "x");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceStep::kRename);
  // The new contents stay in the temporary file after the failure.
  EXPECT_EQ(*ReadFile(path + ".tmp"), "x");
}

TEST(WriteFileAtomically, ReportsTheDirectoryStep) {
  test::TempDir tmp;
  ASSERT_TRUE(WriteFileAtomically(tmp.Path() + "/plain", "x"));
  // "plain" is a regular file, so no directory can be made beneath it and the write fails before
  // any file is opened.
  auto replaced = WriteFileAtomically(tmp.Path() + "/plain/sub/file", "y");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().step, ReplaceStep::kCreateDir);
}

TEST(ReadFile, MissingFileIsNotFound) {
  test::TempDir tmp;
  auto read = ReadFile(tmp.Path() + "/none");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().Is(ErrorKind::kNotFound));
}

TEST(ReadFile, RefusesAFileOverItsLimit) {
  test::TempDir tmp;
  const std::string path = tmp.Path() + "/f";
  test::WriteText(path, "12345");
  // The limit is inclusive: five bytes pass a limit of 5 and fail one of 4.
  EXPECT_EQ(ReadFile(path, 5), "12345");
  EXPECT_EQ(ReadFile(path), "12345");
  auto over = ReadFile(path, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), path + " 过大,超过 4 字节的上限");

  const std::string big(200000, 'x');
  test::WriteText(path, big);
  EXPECT_EQ(ReadFile(path), big);
  // Zero is a real limit, not a sign for "no limit"; only an empty file fits it, as the last check
  // shows.
  EXPECT_TRUE(ReadFile(path, 0).error().Text().ends_with("超过 0 字节的上限"));
  test::WriteText(path, "");
  EXPECT_EQ(ReadFile(path, 0), "");
}

TEST(ReadFileInPieces, HandsOverTheWholeFileInOrderWithinItsLimit) {
  test::TempDir tmp;
  const std::string path = tmp.Path() + "/f";
  std::string big;
  // Counting numbers make each stretch of the text different, so a lost, repeated or swapped piece
  // changes the result.
  for (int i = 0; big.size() < 1000000; ++i) big += std::to_string(i) + ",";
  test::WriteText(path, big);
  std::string joined;
  int pieces = 0;
  FileStamp stamp;
  const auto take = [&](std::string_view piece) {
    joined += piece;
    ++pieces;
  };
  ASSERT_TRUE(ReadFileInPieces(path, big.size(), &stamp, take));
  // Compared as a bool, so that a failure does not print a megabyte of text twice.
  EXPECT_TRUE(joined == big);
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(stamp, *StampOf(path));

  joined.clear();
  // One byte too many is refused before the first piece is handed over, so `joined` stays empty. A
  // null stamp is allowed.
  auto over = ReadFileInPieces(path, big.size() - 1, nullptr, take);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), ReadFile(path, big.size() - 1).error().Text());
  EXPECT_EQ(joined, "");

  auto missing = ReadFileInPieces(tmp.Path() + "/none", 10, nullptr, take);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrorKind::kNotFound));
}

}  // namespace
}  // namespace vesk
