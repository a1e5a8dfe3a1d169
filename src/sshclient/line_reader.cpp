#include "sshclient/line_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace vesk::sshclient {

Result<size_t> LineReader::fill() {
  begin_ = 0;
  for (;;) {
    ssize_t n = read(fd_, buf_.data(), buf_.size());
    if (n >= 0) {
      end_ = static_cast<size_t>(n);
      return end_;
    }
    end_ = 0;
    if (errno != EINTR) return Fail(Error::FromErrno(errno, "读取标准输入"));
  }
}

void LineReader::skip(char c) {
  if (begin_ < end_ && buf_[begin_] == c) ++begin_;
}

Result<std::string> LineReader::ReadLine() {
  std::string line;
  bool atStart = true;
  for (;;) {
    if (begin_ == end_) {
      auto n = fill();
      if (!n) return Fail(n.error());
      if (*n == 0) return Fail("EOF", ErrorKind::EndOfInput);
    }
    if (atStart && buf_[begin_] == kEndOfTransmission) {
      // A console that hands Ctrl+D over as a character (Windows, a raw terminal) still means
      // end of input by it; the Enter that may have followed it goes with it.
      ++begin_;
      skip('\r');
      skip('\n');
      return Fail("EOF", ErrorKind::EndOfInput);
    }
    atStart = false;
    auto first = buf_.begin() + static_cast<std::ptrdiff_t>(begin_);
    auto last = buf_.begin() + static_cast<std::ptrdiff_t>(end_);
    auto nl = std::find(first, last, '\n');
    const bool found = nl != last;
    if (found) ++nl;
    std::copy_if(first, nl, std::back_inserter(line),
                 [](char c) { return c != kEndOfTransmission; });
    begin_ = static_cast<size_t>(nl - buf_.begin());
    if (found) return line;
  }
}

}  // namespace vesk::sshclient
