#pragma once

#include <cstddef>
#include <memory>

#include "base/error.hpp"
#include "base/wait_handle.hpp"

namespace vesk::console {

// The console input as the bridge's loop sees it: a handle to wait on until it is readable, and
// the bytes behind it. On Windows the loop can wait on sockets only, so a thread carries the
// console's keys to one.
class ConsoleInput {
 public:
  static Result<std::unique_ptr<ConsoleInput>> Open(int in);
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  ~ConsoleInput();

  WaitHandle Handle() const;
  // The number of bytes read; 0 at the end of the input (or when the console went away); -1
  // when nothing is there just now.
  long Read(char* buf, size_t len);

 private:
  struct Source;
  explicit ConsoleInput(std::unique_ptr<Source> source);
  std::unique_ptr<Source> source_;
};

}  // namespace vesk::console
