#include "store/store.hpp"

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/memory.hpp"
#include "store/config_json.hpp"

namespace vesk::store {
namespace {

// About three hundred thousand connections.
constexpr uint64_t kConfigLimit = uint64_t{128} << 20;

// A save holds the lock for milliseconds; this long means the other process is stuck.
constexpr std::chrono::milliseconds kLockWait{10000};

}  // namespace

Result<Config> Store::Load() const {
  seen_generation_ = FileLock::PeekGeneration(LockPath());
  FileStamp stamp;
  std::optional<Result<Config>> cfg = ReadQuickly({}, stamp);
  if (cfg && !*cfg && cfg->error().Is(ErrorKind::kNotFound)) {
    seen_ = FileStamp{};
    return Config{.Version = 1, .Connections = {}};
  }
  if (!cfg) {
    // Not plain JSON as vesk writes it: the whole text goes to the library, for its messages.
    auto text = ReadFile(path_, kConfigLimit, &stamp);
    if (!text) return Fail(Error::Wrap(text.error(), "读取配置失败: %w"));
    cfg = DecodeConfig(*text);
    if (!*cfg) cfg = Fail(ParseFailure(cfg->error()));
  }
  ReturnFreedMemory();
  if (!*cfg) return Fail(cfg->error());
  seen_ = stamp;
  return std::move(*cfg);
}

Result<std::optional<model::Connection>> Store::LoadConnection(std::string_view id) const {
  FileStamp stamp;
  std::optional<model::Connection> found;
  std::optional<Result<Config>> read = ReadQuickly(
      [&](model::Connection&& conn) {
        if (!found && conn.ID == id) found = std::move(conn);
      },
      stamp);
  if (read) {
    if (*read) return found;
    if (read->error().Is(ErrorKind::kNotFound)) return std::nullopt;
    return Fail(read->error());
  }
  // The file needs the library; it is read whole, as Load reads it.
  Result<Config> all = Load();
  if (!all) return Fail(all.error());
  const int at = all->Find(id);
  if (at < 0) return std::nullopt;
  return std::move(all->Connections[static_cast<size_t>(at)]);
}

Result<void> Store::UpdateConnection(std::string_view id,
                                     const std::function<void(model::Connection&)>& change) const {
  // Pieces of the new text go out at about this size.
  constexpr size_t kPiece = size_t{256} << 10;
  enum class Outcome { kWritten, kNoFile, kNoConnection, kNeedsLibrary, kUnreadable };
  Outcome outcome = Outcome::kWritten;
  std::optional<Error> unreadable;
  {
    auto lock = FileLock::Acquire(LockPath(), kLockWait);
    // Without the directory there is no file, so no connection to change.
    if (!lock && lock.error().Is(ErrorKind::kNotFound)) return {};
    if (!lock) return Fail(Error::Wrap(lock.error(), "锁定配置失败: %w"));
    auto replaced = WriteFileAtomically(path_, [&](const PutPiece& put) -> Result<void> {
      ConfigEncoder encoder(1);
      Result<void> written;
      bool found = false;
      FileStamp stamp;
      std::optional<Result<Config>> read = ReadQuickly(
          [&](model::Connection&& conn) {
            if (!found && conn.ID == id) {
              found = true;
              change(conn);
            }
            encoder.Add(conn);
            if (encoder.Text().size() >= kPiece && written) {
              written = put(encoder.Text());
              encoder.Text().clear();
            }
          },
          stamp);
      const auto stop = [&](Outcome why) {
        outcome = why;
        return Fail("");  // not an error: nothing is to be written
      };
      if (!read) return stop(Outcome::kNeedsLibrary);
      if (!*read) {
        if (read->error().Is(ErrorKind::kNotFound)) return stop(Outcome::kNoFile);
        unreadable = read->error();
        return stop(Outcome::kUnreadable);
      }
      if (!found) return stop(Outcome::kNoConnection);
      if (!written) return written;
      encoder.Finish();
      return put(encoder.Text());
    });
    if (replaced) {
      if (auto next = lock->Advance()) seen_generation_ = *next;
      seen_.reset();  // this handle holds no copy of what it wrote
      return {};
    }
    if (outcome == Outcome::kWritten) return Fail(ReplaceFailure(replaced.error()));
    if (unreadable) return Fail(*unreadable);
  }
  if (outcome != Outcome::kNeedsLibrary) return {};
  // A file only the library reads: loaded whole and saved whole, as Update does.
  Result<Config> cfg = Load();
  if (!cfg) return Fail(cfg.error());
  if (cfg->Find(id) < 0) return {};
  return Update(*cfg, [&](Config& latest) {
    if (const int at = latest.Find(id); at >= 0) change(latest.Connections[static_cast<size_t>(at)]);
  });
}

std::optional<Result<Config>> Store::ReadQuickly(ConnectionSink sink, FileStamp& stamp) const {
  ConfigPieceReader reader(std::move(sink));
  auto read = ReadFileInPieces(path_, kConfigLimit, &stamp,
                               [&](std::string_view piece) { reader.Take(piece, stamp.size); });
  if (!read) {
    if (read.error().Is(ErrorKind::kNotFound)) return Fail(read.error());
    return Fail(Error::Wrap(read.error(), "读取配置失败: %w"));
  }
  std::optional<Result<Config>> cfg = reader.Finish();
  if (cfg && !*cfg) return Fail(ParseFailure(cfg->error()));
  return cfg;
}

Error Store::ParseFailure(const Error& cause) const {
  return Error::Wrap(cause, "解析配置失败(%s): %w", path_);
}

Result<void> Store::Save(Config& cfg) const {
  cfg.Version = 1;
  auto replaced = WriteFileAtomically(path_, EncodeConfig(cfg));
  if (replaced) {
    // What a later Update compares with; should the query fail, that Update reads the file again.
    auto stamp = StampOf(path_);
    seen_ = stamp ? std::optional(*stamp) : std::nullopt;
    return {};
  }
  return Fail(ReplaceFailure(replaced.error()));
}

Error Store::ReplaceFailure(const ReplaceError& failed) {
  switch (failed.step) {
    case ReplaceStep::kCreateDir:
      return Error::Wrap(failed.cause, "创建配置目录失败: %w");
    case ReplaceStep::kWriteTemp:
      return Error::Wrap(failed.cause, "写入配置失败: %w");
    case ReplaceStep::kRename:
      break;
  }
  return Error::Wrap(failed.cause, "替换配置失败: %w");
}

Result<void> Store::Update(Config& cfg, const std::function<void(Config&)>& change) const {
  // Another vesk process may be merging into the same file right now: take turns. The first
  // save makes the directory, which the lock file needs.
  auto lock = FileLock::Acquire(LockPath(), kLockWait);
  if (!lock && lock.error().Is(ErrorKind::kNotFound)) {
    if (auto made = MakeDirs(DirOf(path_)); !made) {
      change(cfg);
      return Fail(Error::Wrap(made.error(), "创建配置目录失败: %w"));
    }
    lock = FileLock::Acquire(LockPath(), kLockWait);
  }
  if (!lock) {
    change(cfg);
    return Fail(Error::Wrap(lock.error(), "锁定配置失败: %w"));
  }
  auto now = StampOf(path_);
  const bool moved_on = lock->Generation() != seen_generation_;
  if (!now || !seen_ || *now != *seen_ || moved_on) {
    auto current = Load();
    if (!current) {
      change(cfg);
      return Fail(current.error());
    }
    cfg = std::move(*current);
  }
  change(cfg);
  auto saved = Save(cfg);
  if (saved) {
    // Should the count not be written, others still see the new stamp, as without a lock file.
    if (auto next = lock->Advance()) seen_generation_ = *next;
  }
  return saved;
}

}  // namespace vesk::store
