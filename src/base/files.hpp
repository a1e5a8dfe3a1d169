#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// Creates the directory and its missing parents with permission bits 0700.
Result<void> MakeDirs(const std::string& dir);

// The whole file; a missing file fails with ErrorKind::NotFound.
Result<std::string> ReadFile(const std::string& path);

// Which step of WriteFileAtomically failed, so that each caller can word its own message.
enum class ReplaceStep { CreateDir, WriteTemp, Rename };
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

// The directory part of a path ("" when it has none).
std::string DirOf(const std::string& path);
// Joins with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace vesk
