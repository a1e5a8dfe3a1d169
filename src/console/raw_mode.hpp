#pragma once

#include <memory>

#include "base/error.hpp"
#include "console/mode.hpp"

namespace vesk::console {

// The console in the session's raw mode for the object's lifetime. The saved mode comes back
// exactly when the object goes away, and also when a signal (on Windows a console event) ends
// the process meanwhile, so that a user's terminal is never left raw.
class RawMode {
 public:
  // `in_fd` is the console input; `out_fd` its output. Fails when `in_fd` is no terminal or its
  // mode cannot be changed; nothing is changed then.
  static Result<std::unique_ptr<RawMode>> Enter(int in_fd, int out_fd);

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() = default;

 private:
  explicit RawMode(std::unique_ptr<TerminalModeGuard> mode) : mode_(std::move(mode)) {}
  std::unique_ptr<TerminalModeGuard> mode_;
};

}  // namespace vesk::console
