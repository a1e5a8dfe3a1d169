#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace vesk::console {

// A buffered reader over a file descriptor (standard input: 0). What it has read ahead stays
// in its buffer for the next call.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 4096;

  explicit LineReader(int fd = 0) : fd_(fd), buf_(kBufferSize) {}

  // The next line including its line feed. At end of input before a line feed the characters
  // read are dropped and the error has kind EndOfInput. Ctrl+D (0x04) at the start of a line is
  // end of input as well; anywhere else it is dropped.
  Result<std::string> ReadLine();

 private:
  static constexpr char kEndOfTransmission = 0x04;

  Result<size_t> Fill();
  // Consumes `c` when it is the next byte already read.
  void Skip(char c);

  int fd_;
  std::vector<char> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace vesk::console
