// What only POSIX systems have: an endless device, a FIFO, symbolic links and "/" paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "base/files.hpp"
#include "support/temp_home.hpp"

namespace vesk {
namespace {

// /dev/zero never ends, and opening a FIFO for reading blocks until a writer appears, so a plain
// open and read would hang on either. Both are to be refused with the same text.
TEST(ReadFile, RefusesWhatIsNotARegularFile) {
  test::TempDir tmp;
  const std::string zero = tmp.Path() + "/zero";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string fifo = tmp.Path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& path : {zero, fifo}) {
    // Read on another thread, so that a hang becomes a failure after ten seconds. The future from
    // std::async blocks in its destructor until the read returns, which is why a stuck open has to
    // be released before the loop goes on.
    auto read = std::async(std::launch::async, [&] { return ReadFile(path); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading " << path << " does not return";
      // Give the waiting open a writer and an end, so that the test can finish.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      continue;
    }
    const auto got = read.get();
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().Text(), path + " 不是普通文件,拒绝读取");
  }

  // A directory gets a message of its own, not the one for special files.
  auto dir = ReadFile(tmp.Path());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().Text(), "读取 " + tmp.Path() + ": 是一个目录");
}

TEST(Exists, CountsALinkThatLeadsNowhere) {
  test::TempDir tmp;
  const std::string link = tmp.Path() + "/link";
  std::filesystem::create_symlink(tmp.Path() + "/missing", link);
  struct Case {
    std::string path;
    bool exists;
  };
  // The link itself counts, whatever it points to. A path leading through the broken link is
  // simply absent, and that is an answer, not an error.
  for (const Case& c : {Case{link, true}, Case{tmp.Path(), true},
                        Case{tmp.Path() + "/missing", false}, Case{link + "/x", false}}) {
    const auto got = Exists(c.path);
    ASSERT_TRUE(got) << c.path << ": " << got.error().Text();
    EXPECT_EQ(*got, c.exists) << c.path;
  }
}

TEST(PathText, DirOfAndJoinPathAgreeWithTheSystemsRules) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // A bare name has the directory "", not "."; the root is its own directory; a run of slashes is
  // dropped whole; and a trailing slash means an empty last name, so "a/b/" gives "a/b".
  for (const Case& c : {Case{"/home/u/.vesk/config.json", "/home/u/.vesk"},
                        Case{"config.json", ""}, Case{"/config.json", "/"},
                        Case{"a//b", "a"}, Case{"a/b/", "a/b"}, Case{"/", "/"}}) {
    EXPECT_EQ(DirOf(c.path), c.dir) << c.path;
  }
  struct Join {
    const char* dir;
    const char* name;
    const char* joined;
  };
  // An absolute name replaces the directory. An empty directory adds no slash, so the "" that
  // DirOf gives for a bare name joins back to the same relative path.
  for (const Join& j : {Join{"/a", "b", "/a/b"}, Join{"/a/", "b", "/a/b"}, Join{"", "b", "b"},
                        Join{"/a", "/b", "/b"}, Join{"/", "b", "/b"}}) {
    EXPECT_EQ(JoinPath(j.dir, j.name), j.joined) << j.dir << " + " << j.name;
  }
}

}  // namespace
}  // namespace vesk
