/*
 * Hands console output from callers to one thread through a queue guarded by mu_. Write appends
 * and wakes the thread, Run takes the front chunk and writes it with the lock released, and Drain
 * waits until the queue is empty and no chunk is in flight. One condition variable serves both
 * directions; writer_idle_ and waiters_ say whether a notify is needed.
 */
#include "console/writer.hpp"

#include "console/write.hpp"

namespace vesk::console {

// thread_ is declared last, so the mutex, queue and flags exist before Run touches them.
ConsoleWriter::ConsoleWriter() : thread_([this] { Run(); }) {}

ConsoleWriter::~ConsoleWriter() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ConsoleWriter::Write(int fd, const char* data, size_t len) {
  std::unique_lock lock(mu_);
  // The test comes before the append, so one call may pass the limit: with queued_ at kLimit - 1,
  // a 4096-byte write is still accepted.
  while (!error_ && queued_ >= kLimit) {
    waiters_ = true;
    changed_.wait(lock);
  }
  if (error_) return false;
  // Small packets join the one before, so a busy console gets few large writes.
  if (!queue_.empty() && queue_.back().fd == fd) {
    queue_.back().bytes.append(data, len);
  } else {
    queue_.push_back({fd, std::string(data, len)});
  }
  queued_ += len;
  if (writer_idle_) changed_.notify_all();
  return true;
}

void ConsoleWriter::Drain() {
  std::unique_lock lock(mu_);
  while (!error_ && (!queue_.empty() || busy_)) {
    waiters_ = true;
    changed_.wait(lock);
  }
}

std::optional<Error> ConsoleWriter::Failure() const {
  std::lock_guard lock(mu_);
  return error_;
}

void ConsoleWriter::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    writer_idle_ = true;
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    writer_idle_ = false;
    if (queue_.empty() || error_) return;  // only when stopping
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    Result<void> written = WriteToConsole(chunk.fd, chunk.bytes.data(), chunk.bytes.size());
    lock.lock();
    busy_ = false;
    // Subtracted after the write, so the chunk in flight still counts towards kLimit.
    queued_ -= chunk.bytes.size();
    if (!written) error_ = written.error();
    if (waiters_) {
      waiters_ = false;
      changed_.notify_all();
    }
  }
}

}  // namespace vesk::console
