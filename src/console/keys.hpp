#pragma once

#include <cstddef>
#include <string>

#include "base/error.hpp"

namespace vesk::console {

// What one read of the console's keys brought.
struct KeysRead {
  std::string bytes;     // the keys as a terminal sends them: UTF-8 text and escape sequences
  bool resized = false;  // the window size may have changed (Windows reports it as input)
  bool ended = false;    // the input has ended
};

// The one reader of the keys typed on a console, for the manager and the session alike. On
// Windows it reads the console's key records: characters come as UTF-8, and where the console
// gives no virtual-terminal input (Wine's), the keys without a character (arrows, Home/End,
// Insert/Delete, PgUp/PgDn, F1–F12, Esc, with their modifiers) come as the sequences an xterm
// sends; Backspace is 0x7f, Ctrl+C 0x03 once the console no longer takes it as a signal.
class ConsoleKeys {
 public:
  explicit ConsoleKeys(int fd) : fd_(fd) {}

  // Whether anything waits to be read.
  bool Waiting() const;
  // Reads what waits, without waiting itself: whole keys, and no more than `limit` bytes unless
  // the first key alone is longer, so that the keys after them stay where any other reader of
  // the console (a child process) finds them.
  Result<KeysRead> ReadNow(size_t limit);

 private:
  int fd_;
  // Windows: the first half of a character outside the BMP whose second half was not queued
  // yet. It is read off the console meanwhile, or the console would stay signalled for it.
  std::wstring held_half_;
};

}  // namespace vesk::console
