#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/error.hpp"

namespace vesk::console {

// Writes the session's output to the console on a thread of its own, so that the I/O loop
// goes on reading and decrypting while the terminal draws. At most kLimit bytes wait; beyond
// that Write waits for the console, which is the user's own back-pressure.
class ConsoleWriter {
 public:
  static constexpr size_t kLimit = 1 << 20;

  ConsoleWriter();
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;
  // Writes what is still waiting, then stops.
  ~ConsoleWriter();

  // Queues a copy of the bytes for `fd`, in order with everything queued before. False once a
  // write has failed; the failure is in Failure().
  bool Write(int fd, const char* data, size_t len);
  // Waits until everything queued is written (or a write failed).
  void Drain();
  std::optional<Error> Failure() const;

 private:
  struct Chunk {
    int fd;
    std::string bytes;
  };
  void Run();

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  size_t queued_ = 0;
  bool busy_ = false;         // a chunk is being written
  bool writer_idle_ = false;   // the thread waits for work
  bool waiters_ = false;      // Write or Drain waits for the thread
  bool stopping_ = false;
  std::optional<Error> error_;
  std::thread thread_;
};

}  // namespace vesk::console
