#include "base/files.hpp"
#include "platform/user.hpp"
#include "store/store.hpp"

namespace vesk::store {

Result<std::string> DefaultPath() {
  auto home = platform::HomeDir();
  if (!home) return Fail(Error::Wrap(home.error(), "定位用户目录失败: %w"));
  const std::string dir = JoinPath(*home, ".vesk");

  // Only a missing directory is migrated: an unreadable one must not be replaced behind the
  // user's back.
  const auto here = StampOf(dir);
  if (here && !here->exists) {
    const std::string old = JoinPath(*home, ".tarnwick");
    if (const auto there = StampOf(old); there && there->exists) {
      if (auto moved = Rename(old, dir); !moved) {
        return Fail(Error::Wrap(moved.error(), "迁移旧配置目录失败: %w"));
      }
    }
  }
  return JoinPath(dir, "config.json");
}

}  // namespace vesk::store
