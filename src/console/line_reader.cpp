#include "console/line_reader.hpp"

#include <algorithm>
#include <iterator>

#include "base/fd_io.hpp"

namespace vesk::console {

Result<size_t> LineReader::Fill() {
  begin_ = 0;
  auto n = ReadFd(fd_, buf_.data(), buf_.size());
  if (!n) {
    end_ = 0;
    return Fail(Error::Wrap(n.error(), "读取标准输入: %w"));
  }
  end_ = *n;
  return end_;
}

void LineReader::Skip(char c) {
  if (begin_ < end_ && buf_[begin_] == c) ++begin_;
}

Result<std::string> LineReader::ReadLine() {
  std::string line;
  bool at_start = true;
  for (;;) {
    if (begin_ == end_) {
      auto n = Fill();
      if (!n) return Fail(n.error());
      if (*n == 0) return Fail(EndOfInputError());
    }
    if (at_start && buf_[begin_] == kEndOfTransmission) {
      // A console that hands Ctrl+D over as a character (Windows, a raw terminal) still means
      // end of input by it; the Enter that may have followed it goes with it.
      ++begin_;
      Skip('\r');
      Skip('\n');
      return Fail(EndOfInputError());
    }
    at_start = false;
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

}  // namespace vesk::console
