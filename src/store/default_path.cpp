#include <filesystem>
#include <system_error>

#include "base/files.hpp"
#include "base/utf8_path.hpp"
#include "platform/user.hpp"
#include "store/store.hpp"

namespace vesk::store {
namespace {

// Why the path cannot be queried; no error when it exists, whatever its kind.
std::error_code Query(const std::string& path) {
  std::error_code ec;
  (void)std::filesystem::status(PathFromUtf8(path), ec);
  return ec;
}

}  // namespace

Result<std::string> DefaultPath() {
  auto home = platform::HomeDir();
  if (!home) return Fail(Error::Wrap(home.error(), "定位用户目录失败: %w"));
  const std::string dir = JoinPath(*home, ".vesk");

  // Only a missing directory is migrated: an unreadable one must not be replaced behind the
  // user's back.
  if (Query(dir) == std::errc::no_such_file_or_directory) {
    const std::string old = JoinPath(*home, ".tarnwick");
    if (!Query(old)) {
      std::error_code ec;
      std::filesystem::rename(PathFromUtf8(old), PathFromUtf8(dir), ec);
      if (ec) {
        const Error cause(Format("rename %s %s: %s", old, dir, ec.message()));
        return Fail(Error::Wrap(cause, "迁移旧配置目录失败: %w"));
      }
    }
  }
  return JoinPath(dir, "config.json");
}

}  // namespace vesk::store
