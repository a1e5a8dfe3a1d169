/*
 * Keeps the saved terminal mode in a process-wide guard, which Enter fills and the RawMode
 * destructor releases.
 */
#include "platform/terminal_mode.hpp"
#include "terminal/raw_mode.hpp"

namespace vesk::terminal {
namespace {

// One console per process.
std::unique_ptr<platform::TerminalModeGuard> g_console;

}  // namespace

Result<std::unique_ptr<RawMode>> RawMode::Enter(int fd) {
  auto saved = platform::TerminalModeGuard::Save(fd);
  if (!saved) return Fail(saved.error());
  if (auto set = (*saved)->Set(platform::TerminalMode::kSessionRaw); !set) {
    return Fail(set.error());
  }
  // Stored only once Set has succeeded; on failure the local guard goes away on return and
  // g_console is left untouched.
  g_console = std::move(*saved);
  return std::unique_ptr<RawMode>(new RawMode());
}

RawMode::~RawMode() {
  g_console.reset();
}

}  // namespace vesk::terminal
