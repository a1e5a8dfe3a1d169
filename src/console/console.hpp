#pragma once

#include <optional>

namespace vesk::console {

// The three console streams a bridge works on; the process's own unless a test hands it a
// terminal of its own.
struct Console {
  int in = 0;
  int out = 1;
  int err = 2;
};

struct Size {
  int cols = 0;
  int rows = 0;
  bool operator==(const Size&) const = default;
};

// The window size of the terminal behind `fd`; empty when it is no terminal or reports 0×0.
std::optional<Size> ConsoleSize(int fd);

}  // namespace vesk::console
