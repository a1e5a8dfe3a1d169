#include "console/output.hpp"

#include "console/write.hpp"

namespace vesk::console {

ConsoleOutput::ConsoleOutput(Console console, std::unique_ptr<WakeSignal> progress)
    : console_(console), progress_(std::move(progress)), thread_([this] { Run(); }) {}

Result<std::unique_ptr<ConsoleOutput>> ConsoleOutput::Open(Console console) {
  auto progress = WakeSignal::Open();
  if (!progress) return Fail(progress.error());
  return std::unique_ptr<ConsoleOutput>(new ConsoleOutput(console, std::move(*progress)));
}

ConsoleOutput::~ConsoleOutput() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::string& ConsoleOutput::Tail(int fd) {
  if (queue_.empty() || queue_.back().fd != fd) {
    spare_.clear();
    queue_.push_back({fd, std::move(spare_)});
  }
  return queue_.back().bytes;
}

bool ConsoleOutput::Write(bool to_err, const char* data, size_t len) {
  std::lock_guard lock(mu_);
  if (error_) return false;
  Tail(to_err ? console_.err : console_.out).append(data, len);
  waiting_ += len;
  return true;
}

bool ConsoleOutput::WriteFilled(bool to_err, size_t len, const Fill& fill) {
  std::string bytes;
  {
    std::lock_guard lock(mu_);
    if (error_) return false;
    // A spare too small is let go first, so that old and new storage are never held together.
    if (spare_.capacity() >= len) bytes = std::move(spare_);
    spare_ = std::string();
  }
  bytes.clear();
  bytes.resize_and_overwrite(len, fill);  // outside the lock: `fill` may take a while
  std::lock_guard lock(mu_);
  if (error_) return false;
  waiting_ += bytes.size();
  queue_.push_back({to_err ? console_.err : console_.out, std::move(bytes)});
  return true;
}

void ConsoleOutput::Flush() {
  std::unique_lock lock(mu_);
  if (queue_.empty() || error_) return;
  Chunk& only = queue_.front();
  if (writing_ || handed_ || queue_.size() > 1 || !TakesAtOnce(only.fd, only.bytes.size())) {
    handed_ = true;
    lock.unlock();
    changed_.notify_all();
    return;
  }
  // The thread is idle and takes nothing that is not handed to it: this write cannot race it.
  Chunk chunk = std::move(only);
  queue_.pop_front();
  lock.unlock();
  const Result<void> written = WriteToConsole(chunk.fd, chunk.bytes.data(), chunk.bytes.size());
  lock.lock();
  Written(std::move(chunk.bytes), written);
}

void ConsoleOutput::NotifyBelow(size_t bytes) {
  std::lock_guard lock(mu_);
  if (waiting_ < bytes || error_) {
    notify_below_ = 0;
    progress_->Raise();
  } else {
    notify_below_ = bytes;
  }
}

void ConsoleOutput::Drain() {
  std::unique_lock lock(mu_);
  if (!queue_.empty()) handed_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return error_ || (queue_.empty() && !writing_); });
}

std::optional<Error> ConsoleOutput::Failure() const {
  std::lock_guard lock(mu_);
  return error_;
}

// With the lock held, once `bytes` are written or failed.
void ConsoleOutput::Written(std::string bytes, const Result<void>& written) {
  waiting_ -= bytes.size();
  if (bytes.capacity() > spare_.capacity()) spare_ = std::move(bytes);
  if (!written && !error_) {
    error_ = written.error();
    // Nothing more reaches the console; the loop hears of the failure.
    for (const Chunk& chunk : queue_) waiting_ -= chunk.bytes.size();
    queue_.clear();
  }
  if (notify_below_ > 0 && (waiting_ < notify_below_ || error_)) {
    notify_below_ = 0;
    progress_->Raise();
  }
  changed_.notify_all();
}

void ConsoleOutput::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (handed_ && !queue_.empty()); });
    if (queue_.empty()) return;  // only when stopping
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    const Result<void> written = WriteToConsole(chunk.fd, chunk.bytes.data(), chunk.bytes.size());
    lock.lock();
    writing_ = false;
    Written(std::move(chunk.bytes), written);
    // Busy: what was queued meanwhile goes next, in one piece. Idle: the next Flush hands on.
    handed_ = !queue_.empty();
  }
}

}  // namespace vesk::console
