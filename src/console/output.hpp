#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "base/wait_handle.hpp"
#include "console/console.hpp"
#include "console/wake_signal.hpp"

namespace vesk::console {

// The console output as the bridge's loop sees it: the loop queues and never waits; a thread of
// its own writes, each time everything queued in one blocking write (a terminal takes a few
// kilobytes per write that may not wait, so the loop writing itself would take many small
// writes). A few bytes the console takes at once, a key's echo, the loop writes itself, without
// a switch to the thread.
class ConsoleOutput {
 public:
  static Result<std::unique_ptr<ConsoleOutput>> Open(Console console);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  // Writes what is still queued, then stops.
  ~ConsoleOutput();

  // Queues the bytes in order behind everything queued; the thread takes them with the next
  // Flush, or at once while it is busy anyway. False once a write has failed; see Failure().
  bool Write(bool to_err, const char* data, size_t len);
  // As Write, for up to `len` bytes that `fill` puts straight into the queue, returning how
  // many it put there: a megabyte held back elsewhere need not be held twice.
  using Fill = std::function<size_t(char* into, size_t room)>;
  bool WriteFilled(bool to_err, size_t len, const Fill& fill);
  // Hands what is queued to the console.
  void Flush();
  // How many bytes are queued or being written.
  size_t Waiting() const { return waiting_; }
  // Readable once fewer than the bytes asked for by NotifyBelow wait, until TakeProgress.
  WaitHandle Progress() const { return progress_->Handle(); }
  // Makes Progress readable once fewer than `bytes` wait; at once if that is so already.
  void NotifyBelow(size_t bytes);
  void TakeProgress() { progress_->Clear(); }
  // Writes everything queued, waiting for the console as long as it takes.
  void Drain();
  std::optional<Error> Failure() const;

 private:
  struct Chunk {
    int fd;
    std::string bytes;
  };
  // Output is queued in blocks of at most this size (one piece given whole may be larger): a
  // queue grown as one string would be copied as it grows and, for a while, held twice.
  static constexpr size_t kBlock = 64 * 1024;
  // Blocks written are kept for the next ones, this many at most: a busy console would otherwise
  // have them mapped and faulted in afresh each time.
  static constexpr size_t kSpareBlocks = 4;

  ConsoleOutput(Console console, std::unique_ptr<WakeSignal> progress);
  // The rest below with the lock held.
  std::string NewBlock();
  // The chunks at the front that go to one console handle, out of the queue.
  std::vector<Chunk> TakeRun();
  void Run();
  void Written(std::vector<Chunk> chunks, const Result<void>& written);

  const Console console_;
  const std::unique_ptr<WakeSignal> progress_;
  mutable std::mutex mu_;
  // Apart, so that a write the loop makes itself does not wake the thread for nothing.
  std::condition_variable work_;     // for the thread: something to write, or stop
  std::condition_variable done_;     // for Drain: something was written
  std::deque<Chunk> queue_;          // not started yet, in order
  std::atomic<size_t> waiting_ = 0;  // queued or being written
  std::vector<std::string> spares_;  // empty blocks
  bool handed_ = false;              // the thread may take what is queued
  bool writing_ = false;             // the thread writes a chunk
  bool stopping_ = false;
  size_t notify_below_ = 0;
  std::optional<Error> error_;
  std::thread thread_;
};

}  // namespace vesk::console
