#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/files.hpp"
#include "base/files_read.hpp"
#include "base/system_text.hpp"

namespace vesk {
namespace {

// Sole owner of a descriptor, closed on every way out of a scope; a negative value means there is
// nothing to close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Retries short and interrupted writes; fails when no more can be written.
Result<void> WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemErrorText(errno));
    if (n == 0) return Fail("没有写出任何字节");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> WriteTemp(const std::string& tmp,
                       const std::function<Result<void>(const PutPiece& put)>& produce) {
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.Get() < 0) return Fail(Error::FromErrno(errno, "打开", tmp));
  // O_CREAT leaves the bits of an existing file alone: a stale .tmp must not leak wider access.
  if (::fchmod(fd.Get(), 0600) != 0) return Fail(Error::FromErrno(errno, "设置权限", tmp));
  const PutPiece put = [&](std::string_view piece) -> Result<void> {
    if (auto w = WriteAllFd(fd.Get(), piece); !w) {
      return Fail(Error::Wrap(w.error(), "write %s: %w", tmp));
    }
    return {};
  };
  if (auto made = produce(put); !made) {
    ::unlink(tmp.c_str());
    return made;
  }
  // Flushed before the rename, so that the new name does not reach the disk ahead of the contents
  // it stands for.
  if (::fsync(fd.Get()) != 0) return Fail(Error::FromErrno(errno, "写入磁盘", tmp));
  // Closed by hand because close can still report a failed write, which the destructor would drop.
  // Release leaves -1 behind, so the descriptor is not closed twice.
  if (::close(fd.Release()) != 0) return Fail(Error::FromErrno(errno, "关闭", tmp));
  return {};
}

void SyncDir(const std::string& dir) {
  // An empty directory part means the current directory. The flush is best effort: the rename has
  // already happened, so a failure here is not reported.
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

// Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005.
FileStamp StampFrom(const struct stat& st) {
  return FileStamp{
      .exists = true,
      .device = static_cast<uint64_t>(st.st_dev),
      .inode = static_cast<uint64_t>(st.st_ino),
      .size = static_cast<uint64_t>(st.st_size),
      .modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

Result<void> MakeDirs(const std::string& dir) {
  if (dir.empty()) return {};
  std::string partial;
  partial.reserve(dir.size());
  size_t pos = 0;
  // Each turn makes the prefix that ends before the next slash, parents first. For "/a/b" the
  // prefixes are "" (skipped), "/a" and "/a/b"; then pos is 5, past the size of 4, and the loop
  // ends.
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    partial = dir.substr(0, next);
    pos = next + 1;
    if (partial.empty()) continue;  // the root of an absolute path
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(Error::FromErrno(errno, "创建目录", partial));
    }
  }
  // EEXIST above also covers a plain file of that name, so the final path is checked to be a
  // directory, directly or through a symbolic link.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Fail(Error::FromErrno(errno, "读取文件信息", dir));
  if (!S_ISDIR(st.st_mode)) return Fail(Error::FromErrno(ENOTDIR, "创建目录", dir));
  return {};
}

Result<void> Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Fail(Error(Format("重命名 %s 为 %s: %s", from, to, SystemErrorText(errno))));
  }
  return {};
}

Result<bool> Exists(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(Error::FromErrno(errno, "读取文件信息", path));
}

Result<FileStamp> StampOf(const std::string& path) {
  struct stat st {};
  // Follows symbolic links, as opening the file does, so this stamp can be compared with the one
  // ReadRegularFile takes.
  if (::stat(path.c_str(), &st) == 0) return StampFrom(st);
  if (errno == ENOENT) return FileStamp{};
  return Fail(Error::FromErrno(errno, "读取文件信息", path));
}

Result<void> ReadRegularFile(
    const std::string& path, FileStamp* stamp,
    const std::function<Result<void>(uint64_t size, const ReadSome&)>& use) {
  // Non-blocking, so that opening a FIFO without a writer returns instead of waiting for one; the
  // type is checked on the open descriptor, so the file cannot be swapped after the check.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.Get() < 0) return Fail(Error::FromErrno(errno, "打开", path));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(Error::FromErrno(errno, "读取文件信息", path));
  if (S_ISDIR(st.st_mode)) return Fail(Error::FromErrno(EISDIR, "读取", path));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegularFile(path));
  // Taken from the open descriptor before any read, so it describes the very file being read even
  // if the path is replaced meanwhile.
  if (stamp != nullptr) *stamp = StampFrom(st);
  return use(static_cast<uint64_t>(st.st_size), [&](char* buf, size_t len) -> Result<size_t> {
    for (;;) {
      const ssize_t n = ::read(fd.Get(), buf, len);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return Fail(Error::FromErrno(errno, "读取", path));
    }
  });
}

std::expected<void, ReplaceError> WriteFileAtomically(
    const std::string& path, const std::function<Result<void>(const PutPiece& put)>& produce) {
  const std::string dir = DirOf(path);
  if (auto made = MakeDirs(dir); !made) {
    return std::unexpected(ReplaceError{ReplaceStep::kCreateDir, made.error()});
  }
  // Kept beside the target because rename cannot move a file across file systems.
  const std::string tmp = path + ".tmp";
  if (auto written = WriteTemp(tmp, produce); !written) {
    return std::unexpected(ReplaceError{ReplaceStep::kWriteTemp, written.error()});
  }
  if (auto renamed = Rename(tmp, path); !renamed) {
    if (::unlink(path.c_str()) != 0) {
      return std::unexpected(ReplaceError{ReplaceStep::kRename, renamed.error()});
    }
    if (auto again = Rename(tmp, path); !again) {
      return std::unexpected(ReplaceError{ReplaceStep::kRename, again.error()});
    }
  }
  SyncDir(dir);
  return {};
}

// Plain text work: std::filesystem would bring the C++ runtime's locale machinery into the
// program and its start-up.
std::string DirOf(const std::string& path) {
  const size_t last = path.rfind('/');
  if (last == std::string::npos) return "";
  // Steps back over repeated slashes: "/a//b" gives "/a", while "/b" has nothing but slashes
  // before the name and gives "/". A trailing slash counts as the separator, so "a/b/" gives
  // "a/b".
  const size_t end = path.find_last_not_of('/', last);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // An absolute name stands on its own and the directory is ignored.
  if (dir.empty() || name.starts_with('/')) return name;
  return dir.ends_with('/') ? dir + name : dir + '/' + name;
}

}  // namespace vesk
