#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/files.hpp"
#include "model/connection.hpp"

namespace vesk::store {

// The contents of config.json. Connections are in the user's order; nothing sorts them.
struct Config {
  int64_t Version = 0;
  std::vector<model::Connection> Connections;

  // Index of the first connection with exactly this ID, or -1.
  int Find(std::string_view id) const;
  // Replaces the entry with the same ID in place, or appends.
  void Upsert(const model::Connection& conn);
  // The same for an edit from the form, which never carries the last-connected time: an edit
  // without one keeps the entry's own.
  void UpsertEdited(model::Connection conn);
  // Removes the first entry with the ID, if any.
  void Delete(std::string_view id);
  // Distinct group names in order of first occurrence (the empty name included).
  std::vector<std::string> Groups() const;

  bool operator==(const Config&) const = default;
};

// Where the connections are kept, as the manager and the session runner use it. One thread at a
// time: an implementation may remember what it last read.
class Settings {
 public:
  virtual ~Settings() = default;
  virtual Result<Config> Load() const = 0;
  virtual Result<void> Save(Config& cfg) const = 0;
  // Applies one change to `cfg` and saves it, on top of what was saved since `cfg` was loaded.
  // Where that cannot be read, the change still goes into `cfg` and the error says why.
  virtual Result<void> Update(Config& cfg, const std::function<void(Config&)>& change) const = 0;
};

// The handle of the settings file.
class Store : public Settings {
 public:
  explicit Store(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // A missing file loads as version 1 with no connections.
  Result<Config> Load() const override;
  // The first connection with the ID, read as Load reads the file (the same checks of every
  // connection, the same errors) without keeping the others; nothing when there is none.
  Result<std::optional<model::Connection>> LoadConnection(std::string_view id) const;
  // Applies `change` to the first connection with the ID in the file as it is now and writes
  // the file again, taking turns with other vesk processes as Update does, but a connection at a
  // time: what it holds does not grow with the file. The bytes are those Update would write. No
  // such connection, or no file, writes nothing.
  Result<void> UpdateConnection(std::string_view id,
                                const std::function<void(model::Connection&)>& change) const;
  // Sets cfg.Version to 1 and replaces the file atomically.
  Result<void> Save(Config& cfg) const override;
  // Applies one change (an upsert, a delete, a new last-connected time) to `cfg` and saves it.
  // Another vesk process may have saved the file since this handle last read or wrote it; then
  // `cfg` is first replaced by what the file holds now, so that the change lands on top of the
  // other process's edits instead of writing over them. When that file cannot be read, the
  // change still goes into `cfg` but nothing is written, and the error says why.
  Result<void> Update(Config& cfg, const std::function<void(Config&)>& change) const override;

 private:
  std::string path_;
  std::string LockPath() const { return path_ + ".lock"; }
  // Reads the file in pieces through the quick reader, handing the connections to `sink` when
  // given; nothing when the file needs the library. A missing file is the read error, unwrapped.
  std::optional<Result<Config>> ReadQuickly(std::function<void(model::Connection&&)> sink,
                                            FileStamp& stamp) const;
  Error ParseFailure(const Error& cause) const;
  static Error ReplaceFailure(const ReplaceError& failed);

  // The file as this handle last read or wrote it; unset before the first Load or Save.
  mutable std::optional<FileStamp> seen_;
  // The lock file's count of replacements at that time.
  mutable uint64_t seen_generation_ = 0;
};

inline Store New(std::string path) {
  return Store(std::move(path));
}

// HOME/.vesk/config.json, moving HOME/.tarnwick to HOME/.vesk once; creates nothing else.
Result<std::string> DefaultPath();

}  // namespace vesk::store
