/*
 * Creates and extends a known_hosts file with plain POSIX calls. AppendLine expects the file to
 * exist, so CreateIfMissing has to come first where it may not.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "known_hosts/file.hpp"

namespace vesk::known_hosts {

Result<void> CreateIfMissing(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 || errno != ENOENT) return {};
  // O_EXCL makes creation fail with EEXIST if another process made the file after the stat; that
  // counts as success and leaves its content alone.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EEXIST) return Fail(Error::FromErrno(errno, "创建文件", path));
  if (fd >= 0) close(fd);
  return {};
}

Result<void> AppendLine(const std::string& path, std::string_view line) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return Fail(Error::FromErrno(errno, "打开文件", path));
  // A hand-edited file may lack its final line feed; gluing the entry onto that line would
  // make the whole file unreadable.
  struct stat st {};
  char last = '\n';
  const bool needs_break = fstat(fd, &st) == 0 && st.st_size > 0 &&
                           pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
  std::string text;
  text.reserve(line.size() + 1);
  if (needs_break) text.push_back('\n');
  text.append(line);
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  close(fd);
  if (n < 0) return Fail(Error::FromErrno(err, "写入文件", path));
  // A short write is reported as EIO, but the part already written stays in the file.
  if (static_cast<size_t>(n) != text.size()) return Fail(Error::FromErrno(EIO, "写入文件", path));
  return {};
}

}  // namespace vesk::known_hosts
