#pragma once

#include <deque>
#include <optional>

#include "tui/msg.hpp"

namespace vesk::tui {

// The loop's messages waiting for Update. What a command yields is handled before the next
// message from outside (input, resizes, workers' results), in the order the commands came, so
// that the consequence of a key is settled before the next key is looked at.
class MsgQueue {
 public:
  // A message from outside the model.
  void Push(Msg msg) { outside_.push_back(std::move(msg)); }
  // A message a command yields.
  void Post(Msg msg) { posted_.push_back(std::move(msg)); }
  std::optional<Msg> Pop();
  // Drops the keys and mouse events not handled yet; everything else stays.
  void DropInput();

 private:
  std::deque<Msg> posted_;
  std::deque<Msg> outside_;
};

}  // namespace vesk::tui
