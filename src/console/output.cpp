/*
 * Queues console output in memory and lets a background thread write it, so producers need not
 * wait for the console. Write and WriteFilled append chunks; Flush hands them to the thread or
 * writes a lone small one itself, and Written does the accounting for both. One mutex guards the
 * shared state and is released during the actual writes. The first error is kept, empties the
 * queue and makes later writes return false.
 */
#include "console/output.hpp"

#include <algorithm>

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
  // The thread still writes everything queued, flushed or not, before it ends, so the join can
  // take as long as the console does.
  work_.notify_all();
  thread_.join();
}

std::string ConsoleOutput::NewBlock() {
  std::string block;
  if (spares_.empty()) {
    block.reserve(kBlock);
  } else {
    block = std::move(spares_.back());
    spares_.pop_back();
  }
  return block;
}

bool ConsoleOutput::Write(bool to_err, const char* data, size_t len) {
  std::lock_guard lock(mu_);
  if (error_) return false;
  const int fd = to_err ? console_.err : console_.out;
  waiting_ += len;
  while (len > 0) {
    // Fills the last block only up to its capacity, so it never reallocates: with 10 bytes free, a
    // write of 25 puts 10 there and 15 in a new block.
    if (queue_.empty() || queue_.back().fd != fd ||
        queue_.back().bytes.size() == queue_.back().bytes.capacity()) {
      queue_.push_back({fd, NewBlock()});
    }
    std::string& tail = queue_.back().bytes;
    const size_t piece = std::min(len, tail.capacity() - tail.size());
    tail.append(data, piece);
    data += piece;
    len -= piece;
  }
  return true;
}

bool ConsoleOutput::WriteFilled(bool to_err, size_t len, const Fill& fill) {
  {
    std::lock_guard lock(mu_);
    if (error_) return false;
  }
  std::string bytes;
  bytes.resize_and_overwrite(len, fill);  // outside the lock: `fill` may take a while
  std::lock_guard lock(mu_);
  // Checked again, since a write may have failed while `fill` ran.
  if (error_) return false;
  waiting_ += bytes.size();
  queue_.push_back({to_err ? console_.err : console_.out, std::move(bytes)});
  return true;
}

void ConsoleOutput::Flush() {
  std::unique_lock lock(mu_);
  if (queue_.empty() || error_) return;
  const Chunk& only = queue_.front();
  if (writing_ || handed_ || queue_.size() > 1 || !TakesAtOnce(only.fd, only.bytes.size())) {
    handed_ = true;
    lock.unlock();
    work_.notify_all();
    return;
  }
  // The thread is idle and takes nothing that is not handed to it: this write cannot race it.
  std::vector<Chunk> chunk = TakeRun();
  lock.unlock();
  const Result<void> written = WriteAll(chunk.front().fd, chunk.front().bytes);
  lock.lock();
  Written(std::move(chunk), written);
}

void ConsoleOutput::NotifyBelow(size_t bytes) {
  std::lock_guard lock(mu_);
  // One notice per call: at 150 bytes waiting, a threshold of 100 is stored, and a write that
  // leaves 90 raises the signal and clears it.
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
  work_.notify_all();
  // A failure ends the wait too; Failure tells the two apart.
  done_.wait(lock, [&] { return error_ || (queue_.empty() && !writing_); });
}

std::optional<Error> ConsoleOutput::Failure() const {
  std::lock_guard lock(mu_);
  return error_;
}

std::vector<ConsoleOutput::Chunk> ConsoleOutput::TakeRun() {
  std::vector<Chunk> run;
  // Needs a non-empty queue. From out, out, err it takes the first two, which keeps the order
  // between the descriptors.
  do {
    run.push_back(std::move(queue_.front()));
    queue_.pop_front();
  } while (!queue_.empty() && queue_.front().fd == run.front().fd);
  return run;
}

// Once `chunks` are written or failed.
void ConsoleOutput::Written(std::vector<Chunk> chunks, const Result<void>& written) {
  for (Chunk& chunk : chunks) {
    waiting_ -= chunk.bytes.size();
    const size_t capacity = chunk.bytes.capacity();
    // Only blocks of about the usual size are kept for reuse; an oversized one from WriteFilled is
    // freed.
    if (capacity >= kBlock && capacity < 2 * kBlock && spares_.size() < kSpareBlocks) {
      chunk.bytes.clear();
      spares_.push_back(std::move(chunk.bytes));
    }
  }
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
  done_.notify_all();
}

void ConsoleOutput::Run() {
  std::unique_lock lock(mu_);
  std::vector<std::string_view> pieces;
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || (handed_ && !queue_.empty()); });
    if (queue_.empty()) return;  // only when stopping
    std::vector<Chunk> run = TakeRun();
    writing_ = true;
    lock.unlock();
    pieces.clear();
    // The views point into `run`, which must stay untouched until WriteAll returns.
    for (const Chunk& chunk : run) pieces.push_back(chunk.bytes);
    const Result<void> written = WriteAll(run.front().fd, pieces);
    lock.lock();
    writing_ = false;
    Written(std::move(run), written);
    // Busy: what was queued meanwhile goes next, in one piece. Idle: the next Flush hands on.
    handed_ = !queue_.empty();
  }
}

}  // namespace vesk::console
