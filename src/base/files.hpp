#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// Creates the directory and its missing parents with permission bits 0700.
Result<void> MakeDirs(const std::string& dir);

// The most ReadFile takes when the caller names no limit of its own.
inline constexpr uint64_t kReadFileLimit = uint64_t{1} << 30;

// What tells one version of a file from another without reading it: a replaced file has another
// inode (file index on Windows), a rewritten one another size or modification time.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at the path now; a missing file has exists == false.
Result<FileStamp> StampOf(const std::string& path);

// The whole file, which must be a regular file of at most `limit` bytes. Anything else (a FIFO, a
// device such as /dev/zero, also behind a symbolic link) is refused once opened and before any
// read, so that such a path can neither hang the program nor exhaust its memory; a directory
// fails as reading it would. A missing file fails with ErrorKind::NotFound. `stamp`, when given,
// receives the stamp of the file that was opened.
Result<std::string> ReadFile(const std::string& path, uint64_t limit = kReadFileLimit,
                             FileStamp* stamp = nullptr);

// Reads the file as ReadFile does, with the same checks, limit and stamp, but hands it to `take`
// in pieces as they arrive instead of holding it whole.
Result<void> ReadFileInPieces(const std::string& path, uint64_t limit, FileStamp* stamp,
                              const std::function<void(std::string_view)>& take);

// Which step of WriteFileAtomically failed, so that each caller can word its own message.
enum class ReplaceStep { kCreateDir, kWriteTemp, kRename };
struct ReplaceError {
  ReplaceStep step;
  Error cause;
};

// Replaces the file with `data` so that readers see the old or the new contents, never a mix:
// the data goes to PATH.tmp (0600) and is flushed to disk, then renamed over PATH (removing PATH
// and renaming once more when the first rename fails), then the directory is flushed too.
// Missing directories are created with 0700.
std::expected<void, ReplaceError> WriteFileAtomically(const std::string& path,
                                                      std::string_view data);
// The same for contents made as they are written: `produce` hands them to `put` piece by piece.
// When `produce` or a `put` fails, the file is left as it was (and PATH.tmp removed); the step
// is kWriteTemp with that error.
using PutPiece = std::function<Result<void>(std::string_view)>;
std::expected<void, ReplaceError> WriteFileAtomically(
    const std::string& path, const std::function<Result<void>(const PutPiece& put)>& produce);

// Whether anything is at the path: a file, a directory, or a symbolic link even when it leads
// nowhere.
Result<bool> Exists(const std::string& path);

// Renames a file or directory, replacing a file at `to`.
Result<void> Rename(const std::string& from, const std::string& to);

// The directory part of a path ("" when it has none).
std::string DirOf(const std::string& path);
// Joins with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace vesk
