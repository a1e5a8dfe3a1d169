#pragma once

#include <string>

#include "base/error.hpp"

namespace vesk::console {

// Reads one line from the console behind `fd` (standard input: 0) without echoing anything.
// Signals such as Ctrl+C keep working, and the console's mode is restored on every way out,
// the signal's included. Backspace removes the last whole UTF-8 character. Fails when `fd` is
// not a console, and at end of input when nothing was typed; Ctrl+D on an empty line is end of
// input too, and ignored after text.
Result<std::string> ReadLineNoEcho(int fd);

}  // namespace vesk::console
