#include "sshclient/line_reader.hpp"

#include <algorithm>

#include "base/fd_io.hpp"

namespace vesk::sshclient {

Result<size_t> LineReader::fill() {
  begin_ = 0;
  auto n = ReadFd(fd_, buf_.data(), buf_.size());
  if (!n) {
    end_ = 0;
    return Fail(Error::Wrap(n.error(), "读取标准输入: %w", {}));
  }
  end_ = *n;
  return end_;
}

Result<std::string> LineReader::ReadLine() {
  std::string line;
  for (;;) {
    if (begin_ == end_) {
      auto n = fill();
      if (!n) return Fail(n.error());
      if (*n == 0) return Fail("EOF", ErrorKind::EndOfInput);
    }
    auto first = buf_.begin() + static_cast<std::ptrdiff_t>(begin_);
    auto last = buf_.begin() + static_cast<std::ptrdiff_t>(end_);
    auto nl = std::find(first, last, '\n');
    const bool found = nl != last;
    if (found) ++nl;
    line.append(first, nl);
    begin_ = static_cast<size_t>(nl - buf_.begin());
    if (found) return line;
  }
}

}  // namespace vesk::sshclient
