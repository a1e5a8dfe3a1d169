#include "store/store.hpp"

#include "base/files.hpp"
#include "store/config_json.hpp"

namespace vesk::store {
namespace {

// About three hundred thousand connections.
constexpr uint64_t kConfigLimit = uint64_t{128} << 20;

}  // namespace

Result<Config> Store::Load() const {
  auto text = ReadFile(path_, kConfigLimit);
  if (!text) {
    if (text.error().is(ErrorKind::NotFound)) return Config{.Version = 1, .Connections = {}};
    return Fail(Error::Wrap(text.error(), "读取配置失败: %w"));
  }
  auto cfg = DecodeConfig(*text);
  if (!cfg) return Fail(Error::Wrap(cfg.error(), "解析配置失败(%s): %w", {path_}));
  return cfg;
}

Result<void> Store::Save(Config& cfg) const {
  cfg.Version = 1;
  auto replaced = ReplaceFile(path_, EncodeConfig(cfg));
  if (replaced) return {};
  switch (replaced.error().step) {
    case ReplaceStep::CreateDir:
      return Fail(Error::Wrap(replaced.error().cause, "创建配置目录失败: %w"));
    case ReplaceStep::WriteTemp:
      return Fail(Error::Wrap(replaced.error().cause, "写入配置失败: %w"));
    case ReplaceStep::Rename:
      break;
  }
  return Fail(Error::Wrap(replaced.error().cause, "替换配置失败: %w"));
}

}  // namespace vesk::store
