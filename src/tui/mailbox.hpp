#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "base/error.hpp"
#include "tui/msg.hpp"

namespace vesk::tui {

// Where worker threads post the messages of their commands; each post also writes a byte to a
// pipe so that the loop's poll wakes up. Workers hold it by shared pointer, so a command that
// finishes after the loop has ended posts into a closed box and nothing else happens.
class Mailbox {
 public:
  static Result<std::shared_ptr<Mailbox>> Open();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;
  ~Mailbox();

  // What the loop waits on and what a post signals: the two ends of a pipe on POSIX, one event
  // handle on Windows. Pointer-sized, so that a handle is never cut short.
  intptr_t WakeRead() const { return wake_[0]; }
  intptr_t WakeWrite() const { return wake_[1]; }

  void Post(Msg msg);
  std::deque<Msg> TakeAll();
  // Empties the wake pipe after poll reported it readable.
  void DrainWake() const;
  void Close();

 private:
  Mailbox() = default;

  intptr_t wake_[2] = {-1, -1};
  std::mutex mu_;
  std::deque<Msg> queue_;
  bool closed_ = false;
};

}  // namespace vesk::tui
