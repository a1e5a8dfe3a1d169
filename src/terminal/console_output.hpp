#pragma once

#include <libssh/libssh.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "terminal/console.hpp"

namespace vesk::terminal {

// The console output as the bridge's loop sees it. On Linux the loop writes itself and never
// waits: what the console takes at once is written, what it cannot take yet waits here until
// the loop sees the console writable again. On Windows, whose console cannot be waited for,
// a thread of its own writes.
class ConsoleOutput {
 public:
  // The most that waits for a slow console. Beyond it the session's data stays with libssh,
  // whose window then holds the server back.
  static constexpr size_t kBacklog = 64 * 1024;

  static Result<std::unique_ptr<ConsoleOutput>> Open(Console console);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  // Gives the console back in the mode it had.
  ~ConsoleOutput();

  // Takes what it can of the bytes for standard output (or error), in order behind what
  // waits, and returns how many it took. Once a write has failed it takes nothing; see error().
  size_t Write(bool toErr, const char* data, size_t len);
  // Whether bytes wait for the console.
  bool Waiting() const;
  // Keeps `onWritable` registered with `event` exactly while bytes wait, on the console they
  // wait for.
  void WatchWhileWaiting(ssh_event event, ssh_event_callback onWritable, void* userdata);
  void StopWatching(ssh_event event);
  // Writes what waits, as far as the console takes it now.
  void Flush();
  // Writes everything that waits, waiting for the console as long as it takes.
  void Drain();
  std::optional<Error> error() const;

 private:
  struct State;
  explicit ConsoleOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vesk::terminal
