// Special files only POSIX systems have in place of config.json: a FIFO and an endless device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/files.hpp"
#include "store/store.hpp"
#include "support/temp_home.hpp"

namespace vesk::store {
namespace {

namespace fs = std::filesystem;

TEST(StoreLoad, AFifoOrDeviceIsRefusedWithoutWaiting) {
  test::TempDir dir;
  const std::string path = dir.Path() + "/.vesk/config.json";
  const Store store = New(path);
  ASSERT_TRUE(MakeDirs(DirOf(path)));
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto cfg = store.Load();
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Text(), "读取配置失败: " + path + " 不是普通文件,拒绝读取");

  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
  cfg = store.Load();
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Text(), "读取配置失败: " + path + " 不是普通文件,拒绝读取");
}

}  // namespace
}  // namespace vesk::store
