#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <memory>

#include "base/error.hpp"

namespace vesk::terminal {

// The console input as the bridge's loop sees it: something libssh's poll can watch, and the
// bytes behind it. On Windows that poll knows sockets only, so a thread carries the console's
// bytes to one.
class ConsoleInput {
 public:
  static Result<std::unique_ptr<ConsoleInput>> Open(int in);
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  ~ConsoleInput();

  void Watch(ssh_event event, ssh_event_callback on_readable, void* userdata);
  void Unwatch(ssh_event event);
  // The number of bytes read; 0 at the end of the input (or when the console went away); -1
  // when nothing is there just now.
  long Read(char* buf, size_t len);

 private:
  struct Source;
  explicit ConsoleInput(std::unique_ptr<Source> source);
  std::unique_ptr<Source> source_;
};

}  // namespace vesk::terminal
