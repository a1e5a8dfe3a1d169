/*
 * Lets processes take turns through LockFileEx on a lock file whose first eight bytes count
 * replacements. Acquire opens the file, retries the lock until the deadline and returns an object
 * that owns the handle. Advance reads the count and writes it back one higher through that handle,
 * two separate steps that count correctly only while the lock is held.
 */
#include <windows.h>

#include <thread>

#include "base/file_lock.hpp"
#include "base/wide_windows.hpp"

namespace vesk {

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  // Sharing is left open so that a second process can open the file and wait for the lock;
  // OPEN_ALWAYS keeps the count already stored in an existing file.
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(SystemError(::GetLastError(), "打开", path));
  FileLock lock(reinterpret_cast<intptr_t>(file));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The zero offset and the two MAXDWORD length halves make the locked range cover the whole
    // file.
    OVERLAPPED whole = {};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
      return lock;
    }
    const DWORD err = ::GetLastError();
    if (err != ERROR_LOCK_VIOLATION) return Fail(SystemError(err, "锁定", path));
    // Checked after a failed try, so a wait of 0 still makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail(BusyError(path));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// Reads and writes at offset 0 without moving a shared file pointer.
uint64_t ReadGeneration(HANDLE file) {
  GenerationBytes bytes = {};
  OVERLAPPED at = {};
  DWORD got = 0;
  if (!::ReadFile(file, bytes, sizeof bytes, &got, &at) || got != sizeof bytes) return 0;
  return DecodeGeneration(bytes);
}

}  // namespace

uint64_t FileLock::PeekGeneration(const std::string& path) {
  const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const uint64_t generation = ReadGeneration(file);
  ::CloseHandle(file);
  return generation;
}

uint64_t FileLock::Generation() const {
  return ReadGeneration(reinterpret_cast<HANDLE>(handle_));
}

Result<uint64_t> FileLock::Advance() {
  const uint64_t next = Generation() + 1;
  GenerationBytes bytes;
  // For example, 255 is followed by 256, stored as the bytes 0, 1, 0, 0, 0, 0, 0, 0.
  EncodeGeneration(next, bytes);
  OVERLAPPED at = {};
  DWORD put = 0;
  if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, sizeof bytes, &put, &at) ||
      put != sizeof bytes) {
    return Fail(SystemError(::GetLastError(), "写入", "锁文件"));
  }
  return next;
}

FileLock::~FileLock() {
  // Closing the handle releases the lock.
  if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace vesk
