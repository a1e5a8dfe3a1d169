#include <io.h>
#include <windows.h>

#include "base/handle_windows.hpp"
#include "base/utf8.hpp"
#include "base/wide_windows.hpp"
#include "console/mode.hpp"
#include "console/no_echo.hpp"

namespace vesk::console {
namespace {

constexpr int kStandardError = 2;
constexpr wchar_t kEndOfFile = 0x1A;          // Ctrl+Z
constexpr wchar_t kEndOfTransmission = 0x04;  // Ctrl+D

// The console hands out UTF-16 units; a character outside the BMP comes as a surrogate pair,
// which is collected whole before it turns into UTF-8.
void Collect(std::string& line, std::wstring& pending_high, wchar_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pending_high.assign(1, unit);
    return;
  }
  std::wstring character = std::move(pending_high);
  pending_high.clear();
  character.push_back(unit);
  line += Narrow(character);
}

}  // namespace

Result<std::string> ReadLineNoEcho(int fd) {
  const HANDLE console = OsHandle(fd);
  auto terminal = TerminalModeGuard::Save(fd, kStandardError);
  if (!terminal) return Fail(terminal.error());
  // Whatever comes after Ctrl+C starts on a line of its own, not behind the question.
  (*terminal)->WriteOnSignal(kStandardError, "\n");
  if (auto set = (*terminal)->Set(TerminalMode::kNoEcho); !set) return Fail(set.error());
  OwnedHandle input;
  if (!::DuplicateHandle(::GetCurrentProcess(), console, ::GetCurrentProcess(), input.Out(), 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return Fail(SystemError(::GetLastError(), "DuplicateHandle"));
  }
  std::string line;
  std::wstring pending_high;
  for (;;) {
    wchar_t unit = 0;
    DWORD got = 0;
    if (!::ReadConsoleW(input.Get(), &unit, 1, &got, nullptr)) {
      return Fail(SystemError(::GetLastError(), "ReadConsoleW"));
    }
    if (got == 0 || unit == kEndOfFile) {
      if (line.empty()) return Fail(EndOfInputError());
      return line;
    }
    switch (unit) {
      case L'\b':
        pending_high.clear();
        DropLastUtf8Char(line);
        break;
      case L'\n':
        break;
      case L'\r':
        return line;
      case kEndOfTransmission:
        // Ctrl+D: the end of input on an empty answer, as on Linux; never a character.
        if (line.empty()) return Fail(EndOfInputError());
        break;
      default:
        Collect(line, pending_high, unit);
    }
  }
}

}  // namespace vesk::console
