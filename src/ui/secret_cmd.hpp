#pragma once

#include <memory>
#include <utility>

#include "tui/cmd.hpp"

namespace vesk::ui {

// A command yielding `msg`, like tui::Cmd::Send, for a message that holds typed secrets: the
// command's own copy is wiped by `wipe` once the last copy of the command is dropped, instead of
// lingering in freed memory.
template <typename T, typename Wipe>
tui::Cmd sendSecret(T msg, Wipe wipe) {
  std::shared_ptr<T> held(new T(std::move(msg)), [wipe](T* p) {
    wipe(*p);
    delete p;
  });
  wipe(msg);  // a short secret leaves its bytes behind in the moved-from string
  return tui::Cmd::Of([held] { return tui::MakeMsg(*held); });
}

}  // namespace vesk::ui
