/*
 * Checks the file helpers, the known_hosts file, the move of an old profile folder and the local
 * time offset against the real system. Tests that touch the disk work in a TempDir, whose name
 * holds a blank and non-ASCII text. Slurp and Put use standard streams instead of the helpers
 * under test, so they can prepare and inspect files independently.
 */
#include "base/files.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "base/utf8_path.hpp"
#include "known_hosts/file.hpp"
#include "model/local_offset.hpp"
#include "platform/user.hpp"
#include "store/store.hpp"
#include "temp_dir.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as empty
// text.
std::string Slurp(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the caller goes on. Existing contents are replaced.
  std::ofstream(PathFromUtf8(path), std::ios::binary) << text;
}

TEST(WriteFileAtomically, CreatesFoldersAndReplacesWhole) {
  test::TempDir dir;
  const std::string path = JoinPath(JoinPath(dir.Path(), "新 folder\\sub"), "config.json");
  ASSERT_TRUE(WriteFileAtomically(path, "first, longer contents"));
  EXPECT_EQ(ReadFile(path).value_or("?"), "first, longer contents");
  // The new text is 3 bytes against 22 before, so any remainder of the first contents would show.
  ASSERT_TRUE(WriteFileAtomically(path, "二"));
  EXPECT_EQ(Slurp(path), "二");
  EXPECT_FALSE(fs::exists(PathFromUtf8(path + ".tmp")));
}

TEST(WriteFileAtomically, ReportsTheStepThatFailed) {
  test::TempDir dir;
  const std::string file = JoinPath(dir.Path(), "plain");
  Put(file, "x");
  // A plain file stands where the parent folder should be, so the write fails before any data is
  // written.
  auto under_file = WriteFileAtomically(JoinPath(file, "config.json"), "data");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().step, ReplaceStep::kCreateDir);

  const std::string folder = JoinPath(dir.Path(), "taken");
  fs::create_directory(PathFromUtf8(folder));
  // The parent folder exists here, so the earlier steps succeed and only the final replacement
  // fails, as a file cannot take the place of a folder.
  auto over_folder = WriteFileAtomically(folder, "data");
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error().step, ReplaceStep::kRename);
  EXPECT_TRUE(fs::is_directory(PathFromUtf8(folder)));
}

TEST(ReadFile, MissingIsNotFound) {
  test::TempDir dir;
  auto missing = ReadFile(JoinPath(dir.Path(), "none.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(ErrorKind::kNotFound));
  EXPECT_NE(missing.error().Text().find("none.json"), std::string::npos);
}

TEST(Paths, KeepNonAsciiText) {
  EXPECT_EQ(JoinPath("C:\\Users\\张三", ".vesk"), "C:\\Users\\张三\\.vesk");
  EXPECT_EQ(DirOf("C:\\Users\\张三\\.vesk\\config.json"), "C:\\Users\\张三\\.vesk");
  EXPECT_EQ(DirOf("config.json"), "");
}

TEST(ExistsAndRename, KeepNonAsciiNames) {
  test::TempDir dir;
  const std::string from = JoinPath(dir.Path(), "secrets 旧.enc");
  const std::string to = JoinPath(dir.Path(), "secrets 旧.enc.bak");
  // Each fallback is the opposite of the expected answer, so an error from Exists fails the test
  // too.
  EXPECT_EQ(Exists(from).value_or(true), false);
  Put(from, "sealed");
  EXPECT_EQ(Exists(from).value_or(false), true);
  ASSERT_TRUE(Rename(from, to));
  EXPECT_EQ(Exists(from).value_or(true), false);
  EXPECT_EQ(Slurp(to), "sealed");
  EXPECT_EQ(Exists(dir.Path()).value_or(false), true);  // folders count too
}

TEST(MakeDirs, NestedAndExisting) {
  test::TempDir dir;
  // Mixes both separators on purpose; Windows accepts either.
  const std::string nested = dir.Path() + "\\a\\b/c";
  ASSERT_TRUE(MakeDirs(nested));
  EXPECT_TRUE(fs::is_directory(PathFromUtf8(nested)));
  EXPECT_TRUE(MakeDirs(nested));
  const std::string file = JoinPath(dir.Path(), "file");
  Put(file, "x");
  // Something already at the path is fine only if it is a folder.
  EXPECT_FALSE(MakeDirs(file).has_value());
}

TEST(KnownHostsFile, CreatesOnlyWhenMissing) {
  test::TempDir dir;
  const std::string path = JoinPath(dir.Path(), "known_hosts");
  ASSERT_TRUE(known_hosts::CreateIfMissing(path));
  EXPECT_EQ(ReadFile(path).value_or("?"), "");
  // Contents of its own let the second call show that an existing file is not truncated.
  Put(path, "kept\n");
  ASSERT_TRUE(known_hosts::CreateIfMissing(path));
  EXPECT_EQ(Slurp(path), "kept\n");
}

TEST(KnownHostsFile, AppendsWholeLines) {
  test::TempDir dir;
  const std::string path = JoinPath(dir.Path(), "known_hosts");
  EXPECT_FALSE(known_hosts::AppendLine(path, "a\n").has_value());  // never creates
  EXPECT_FALSE(fs::exists(PathFromUtf8(path)));

  Put(path, "");
  ASSERT_TRUE(known_hosts::AppendLine(path, "one\n"));
  ASSERT_TRUE(known_hosts::AppendLine(path, "two\n"));
  EXPECT_EQ(Slurp(path), "one\ntwo\n");

  // The last line has no line end, so AppendLine must add one first, or the new entry would run
  // into it. The files above, empty or ending in a newline, get nothing extra.
  Put(path, "edited by hand");
  ASSERT_TRUE(known_hosts::AppendLine(path, "three\n"));
  EXPECT_EQ(Slurp(path), "edited by hand\nthree\n");
}

class Home : public ::testing::Test {
 protected:
  // The member dir_ is built before this body runs, so its path is ready for use as the profile
  // folder. Setting an empty value in the destructor removes the variable.
  Home() { ::_wputenv_s(L"USERPROFILE", Widen(dir_.Path()).c_str()); }
  ~Home() override { ::_wputenv_s(L"USERPROFILE", L""); }
  test::TempDir dir_;
};

TEST_F(Home, DefaultPathMovesTheOldFolderOnce) {
  const std::string old = JoinPath(dir_.Path(), ".tarnwick");
  // Only the old folder exists at this point, which is the case in which DefaultPath moves it.
  ASSERT_TRUE(WriteFileAtomically(JoinPath(old, "config.json"), "{}"));
  auto path = store::DefaultPath();
  ASSERT_TRUE(path.has_value()) << path.error().Text();
  EXPECT_EQ(*path, JoinPath(JoinPath(dir_.Path(), ".vesk"), "config.json"));
  EXPECT_EQ(Slurp(*path), "{}");
  EXPECT_FALSE(fs::exists(PathFromUtf8(old)));
}

TEST(LocalOffset, FollowsTheTimeZone) {
  struct Case {
    const char* tz;
    long long seconds;
  };
  const auto at = std::chrono::sys_days{std::chrono::year{2024} / 1 / 15};
  // TZ counts hours west of UTC, so its sign is the reverse of the offset: "CST-8" gives +28800
  // seconds, "EST5" gives -18000 and "IST-5:30" gives 18000 + 1800 = 19800. The half hour catches
  // rounding to whole hours. None of the zones names a daylight saving time.
  for (const Case c : {Case{"TZ=UTC0", 0}, Case{"TZ=CST-8", 8 * 3600}, Case{"TZ=EST5", -5 * 3600},
                       Case{"TZ=IST-5:30", 5 * 3600 + 1800}}) {
    ::_putenv(c.tz);
    ::_tzset();
    EXPECT_EQ(model::LocalOffset(at).count(), c.seconds) << c.tz;
  }
  ::_putenv("TZ=");
  ::_tzset();
}

}  // namespace
}  // namespace vesk
