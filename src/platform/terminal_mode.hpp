#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/signal_cleanup.hpp"

namespace vesk::platform {

enum class TerminalMode {
  // Keys arrive one by one and are not shown; Ctrl+C and the other signal keys still work.
  kNoEcho,
  // Raw input for a remote session, as OpenSSH's client sets it; output processing off.
  kSessionRaw,
  // Raw input and output, 8-bit, for the full-screen interface.
  kFullRaw,
};

// The one owner of a terminal's mode. The mode found by Save is the one every way out gives
// back: Restore, destruction, and a signal that ends the process while another mode is set
// (see SignalCleanup; an ignored signal stays ignored).
class TerminalModeGuard {
 public:
  // Fails when `fd` is no terminal; nothing is changed then.
  static Result<std::unique_ptr<TerminalModeGuard>> Save(int fd);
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
  static void RestoreFromSignal(void* context);

  std::unique_ptr<Saved> saved_;
  SignalCleanup cleanup_;
};

}  // namespace vesk::platform
