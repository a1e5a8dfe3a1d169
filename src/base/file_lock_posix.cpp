/*
 * Lets processes take turns through flock on a lock file whose first eight bytes hold the
 * generation. Acquire polls until it has the lock and returns an object that keeps the descriptor,
 * so Generation and Advance work on the locked file until the destructor closes it. PeekGeneration
 * opens a descriptor of its own and takes no lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/file_lock.hpp"

namespace vesk {

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(Error::FromErrno(errno, "打开", path));
  // Owns the descriptor from here on, so the failing returns below close it.
  FileLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Fail(Error::FromErrno(errno, "锁定", path));
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail(BusyError(path));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return lock;
}

namespace {

uint64_t ReadGeneration(int fd) {
  // A new, empty lock file gives a short read and so counts as generation 0; the first Advance
  // then writes 1.
  GenerationBytes bytes = {};
  if (::pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  return DecodeGeneration(bytes);
}

}  // namespace

uint64_t FileLock::PeekGeneration(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  const uint64_t generation = ReadGeneration(fd);
  ::close(fd);
  return generation;
}

uint64_t FileLock::Generation() const {
  return ReadGeneration(static_cast<int>(handle_));
}

Result<uint64_t> FileLock::Advance() {
  const uint64_t next = Generation() + 1;
  GenerationBytes bytes;
  EncodeGeneration(next, bytes);
  if (::pwrite(static_cast<int>(handle_), bytes, sizeof bytes, 0) != sizeof bytes) {
    return Fail(Error::FromErrno(errno, "写入", "锁文件"));
  }
  return next;
}

FileLock::~FileLock() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace vesk
