/*
 * Empties the message queue under its lock, handing the messages over or, on closing, dropping
 * them.
 */
#include "tui/mailbox.hpp"

#include <utility>

namespace vesk::tui {

std::deque<Msg> Mailbox::TakeAll() {
  std::lock_guard lock(mu_);
  return std::exchange(queue_, {});
}

void Mailbox::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  queue_.clear();
}

}  // namespace vesk::tui
