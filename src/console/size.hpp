#pragma once

#include <optional>

namespace vesk::console {

// A console window's size in character cells; the UI runtime's size message is the same type.
struct Size {
  int cols = 0;
  int rows = 0;
  bool operator==(const Size&) const = default;
};

// The window size of the terminal behind `fd`; empty when it is no terminal or reports 0×0.
// The one place each system's console is asked its size.
std::optional<Size> ConsoleSize(int fd);

}  // namespace vesk::console
