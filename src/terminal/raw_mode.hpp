#pragma once

#include <memory>

#include "base/error.hpp"

namespace vesk::terminal {

// Console input in raw mode for the object's lifetime. The saved mode comes back exactly when
// the object goes away, and also when a signal ends the process meanwhile, so that a
// user's terminal is never left raw.
class RawMode {
 public:
  // Fails when `fd` is no terminal or its mode cannot be changed; nothing is changed then.
  static Result<std::unique_ptr<RawMode>> Enter(int fd);

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode();

 private:
  RawMode() = default;
};

}  // namespace vesk::terminal
