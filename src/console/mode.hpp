#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::console {

enum class TerminalMode {
  // Keys arrive one by one and are not shown; Ctrl+C and the other signal keys still work.
  kNoEcho,
  // Raw input for a remote session, as OpenSSH's client sets it; output processing off (on
  // Windows: escape sequences on).
  kSessionRaw,
  // Raw input and output, 8-bit, for the full-screen interface.
  kFullRaw,
};

// The one owner of a terminal's mode. The mode found by Save is the one every way out gives
// back: Restore, destruction, and a signal that ends the process while another mode is set
// (see SignalCleanup; an ignored signal stays ignored).
//
// On Windows the console keeps the modes of its input and output apart, and its code pages
// beside them; all of them are saved, set to UTF-8 while a mode is set, and given back. One
// console control handler stands for the signals: Ctrl+Break, closing the window, logging off
// and shutting down give everything back and end the process; Ctrl+C does so too, except in
// the two raw modes, where it is a key (0x03) like every other, as on a terminal without ISIG.
class TerminalModeGuard {
 public:
  // `in_fd` is the terminal whose mode is changed; `out_fd` the output for the escape sequences
  // (only Windows sets a mode there). Fails when `in_fd` is no terminal; nothing is changed then.
  static Result<std::unique_ptr<TerminalModeGuard>> Save(int in_fd, int out_fd);
  TerminalModeGuard(const TerminalModeGuard&) = delete;
  TerminalModeGuard& operator=(const TerminalModeGuard&) = delete;
  ~TerminalModeGuard();

  // Text written to `out_fd` before the mode comes back when a signal ends the process, such as
  // the sequences that leave the alternate screen. Call it while no mode is set.
  void WriteOnSignal(int out_fd, std::string_view text);
  // Sets `mode`, derived from the saved one.
  Result<void> Set(TerminalMode mode);
  bool IsSet() const;
  // Gives back the saved mode; nothing when none is set.
  void Restore();

 private:
  struct Saved;
  explicit TerminalModeGuard(std::unique_ptr<Saved> saved);

  std::unique_ptr<Saved> saved_;
};

}  // namespace vesk::console
