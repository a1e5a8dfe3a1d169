#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "base/wait_handle.hpp"
#include "console/console.hpp"

namespace vesk::console {

// The console output as the bridge's loop sees it. On Linux the loop writes itself and never
// waits: what the console takes at once is written, what it cannot take yet waits here until
// the loop sees the console writable again. On Windows, whose console cannot be waited for,
// a thread of its own writes.
class ConsoleOutput {
 public:
  static Result<std::unique_ptr<ConsoleOutput>> Open(Console console);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  // Gives the console back in the mode it had.
  ~ConsoleOutput();

  // Writes what the console takes at once and keeps the rest, in order behind what waits.
  // False once a write has failed; see error().
  bool Write(bool to_err, const char* data, size_t len);
  // As Write, for up to `len` bytes that `fill` puts straight into the storage they may have to
  // wait in, returning how many it put there: a megabyte held back need not be held twice.
  using Fill = std::function<size_t(char* into, size_t room)>;
  bool WriteFilled(bool to_err, size_t len, const Fill& fill);
  // How many bytes wait for the console.
  size_t Waiting() const;
  // The console stream the waiting bytes wait for, to wait on until it is writable;
  // kNoWaitHandle while nothing waits.
  WaitHandle WaitingOn() const;
  // Writes what waits, as far as the console takes it now.
  void Flush();
  // Writes everything that waits, waiting for the console as long as it takes.
  void Drain();
  std::optional<Error> Failure() const;

 private:
  struct State;
  explicit ConsoleOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vesk::console
