#pragma once

namespace vesk::console {

// The three console streams a bridge works on; the process's own unless a test hands it a
// terminal of its own.
struct Console {
  int in = 0;
  int out = 1;
  int err = 2;
};

}  // namespace vesk::console
