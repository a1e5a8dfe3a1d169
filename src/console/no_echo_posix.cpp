#include <unistd.h>

#include <cerrno>

#include "base/utf8.hpp"
#include "console/mode.hpp"
#include "console/no_echo.hpp"

namespace vesk::console {
namespace {

constexpr char kEndOfTransmission = 0x04;  // Ctrl+D

}  // namespace

Result<std::string> ReadLineNoEcho(int fd) {
  auto terminal = TerminalModeGuard::Save(fd, STDERR_FILENO);
  if (!terminal) return Fail(terminal.error());
  // Whatever comes after a signal starts on a line of its own, not behind the question.
  (*terminal)->WriteOnSignal(STDERR_FILENO, "\n");
  if (auto set = (*terminal)->Set(TerminalMode::kNoEcho); !set) return Fail(set.error());
  std::string line;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "读取控制台"));
    }
    if (n == 0) {
      if (line.empty()) return Fail(EndOfInputError());
      return line;
    }
    switch (c) {
      case '\b':
      case 0x7f:
        DropLastUtf8Char(line);
        break;
      case '\r':
      case '\n':
        return line;
      case kEndOfTransmission:
        // Ctrl+D: the end of input on an empty answer, as at a shell prompt; never a character.
        if (line.empty()) return Fail(EndOfInputError());
        break;
      default:
        line.push_back(c);
    }
  }
}

}  // namespace vesk::console
