/*
 * Saves the terminal's mode before switching it to raw, so that the guard handed to RawMode can
 * restore it.
 */
#include "console/raw_mode.hpp"

namespace vesk::console {

Result<std::unique_ptr<RawMode>> RawMode::Enter(int in_fd, int out_fd) {
  auto saved = TerminalModeGuard::Save(in_fd, out_fd);
  if (!saved) return Fail(saved.error());
  if (auto set = (*saved)->Set(TerminalMode::kSessionRaw); !set) {
    return Fail(set.error());
  }
  return std::unique_ptr<RawMode>(new RawMode(std::move(*saved)));
}

}  // namespace vesk::console
