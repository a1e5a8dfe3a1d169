/*
 * Flattens command lists to their simplest form and runs message or function commands inline.
 */
#include "tui/cmd.hpp"

namespace vesk::tui {

Cmd Cmd::Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> kept;
  for (auto& c : cmds) {
    if (!c.Empty()) kept.push_back(std::move(c));
  }
  if (kept.empty()) return Cmd();
  if (kept.size() == 1) return std::move(kept.front());
  return Cmd(Value(std::move(kept)));
}

std::optional<Msg> Cmd::Run() const {
  if (const auto* msg = AsMsg()) return *msg;
  if (const auto* fn = AsFunc()) return (*fn)();
  // Quit, Exec, a batch and the empty command yield no message here.
  return std::nullopt;
}

}  // namespace vesk::tui
