#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "base/error.hpp"

namespace vesk {

// The generation's bytes in the lock file: eight, least significant first.
using GenerationBytes = unsigned char[8];
inline uint64_t DecodeGeneration(const GenerationBytes& bytes) {
  uint64_t generation = 0;
  for (int i = 7; i >= 0; --i) generation = (generation << 8) | bytes[i];
  return generation;
}
inline void EncodeGeneration(uint64_t generation, GenerationBytes& bytes) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(generation >> (8 * i));
}

// An exclusive advisory lock on a file of its own, held while a process reads, merges and
// replaces the file it guards, so that two vesk processes saving at once take turns instead of
// one writing over the other's change. The lock file is created when missing and never removed:
// removing it would let a third process lock a fresh file while the first still holds the old.
//
// The lock file also counts the replacements made under it (its generation). A file's size,
// time and inode can repeat across two quick replacements (times are as coarse as the kernel's
// clock tick and inode numbers are reused), so only the count tells a reader for certain that
// the guarded file changed since it last looked.
class FileLock {
 public:
  // Waits up to `wait` for the lock.
  static Result<FileLock> Acquire(const std::string& path, std::chrono::milliseconds wait);
  // The generation recorded in the lock file at `path`, read without locking: 0 when there is
  // none yet or it cannot be read. Read it before the guarded file, never after.
  static uint64_t PeekGeneration(const std::string& path);

  uint64_t Generation() const;
  // Records the next generation; done after each replacement, still holding the lock.
  Result<uint64_t> Advance();

  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  FileLock& operator=(FileLock&& other) noexcept {
    std::swap(handle_, other.handle_);  // what this held goes with `other`
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  static constexpr intptr_t kNone = -1;
  static Error BusyError(const std::string& path) {
    return Error(Format("%s 正被另一个 vesk 进程占用,请稍后重试", path));
  }
  explicit FileLock(intptr_t handle) : handle_(handle) {}

  intptr_t handle_;  // a descriptor, or a HANDLE on Windows
};

}  // namespace vesk
