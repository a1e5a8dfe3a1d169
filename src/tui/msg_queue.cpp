/*
 * Pop picks its queue afresh on each call, so a message posted while an outside one is handled
 * goes ahead of the outside messages still waiting.
 */
#include "tui/msg_queue.hpp"

#include <algorithm>

namespace vesk::tui {

std::optional<Msg> MsgQueue::Pop() {
  std::deque<Msg>& from = posted_.empty() ? outside_ : posted_;
  if (from.empty()) return std::nullopt;
  Msg msg = std::move(from.front());
  from.pop_front();
  return msg;
}

void MsgQueue::DropInput() {
  std::erase_if(outside_, [](const Msg& m) {
    return std::holds_alternative<Key>(m) || std::holds_alternative<Mouse>(m);
  });
}

}  // namespace vesk::tui
