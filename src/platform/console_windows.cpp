#include <io.h>
#include <windows.h>

#include "base/console_modes_windows.hpp"
#include "base/handle_windows.hpp"
#include "base/utf8.hpp"
#include "base/wide_windows.hpp"
#include "platform/console.hpp"

namespace vesk::platform {
namespace {

using namespace console_mode;

constexpr wchar_t kEndOfFile = 0x1A;          // Ctrl+Z
constexpr wchar_t kEndOfTransmission = 0x04;  // Ctrl+D

// The console input mode with echo and line editing off for the object's lifetime; processed
// input stays on, so Ctrl+C keeps ending the program.
class EchoOff {
 public:
  explicit EchoOff(HANDLE console) : console_(console) {}
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (active_) ::SetConsoleMode(console_, saved_);
  }

  Result<void> Start() {
    if (!::GetConsoleMode(console_, &saved_)) {
      return Fail(SystemError(::GetLastError(), "GetConsoleMode"));
    }
    const DWORD mode = (saved_ & ~(kEchoInput | kLineInput)) | kProcessedInput;
    if (!::SetConsoleMode(console_, mode)) {
      return Fail(SystemError(::GetLastError(), "SetConsoleMode"));
    }
    active_ = true;
    return {};
  }

 private:
  HANDLE console_;
  DWORD saved_ = 0;
  bool active_ = false;
};

// The console hands out UTF-16 units; a character outside the BMP comes as a surrogate pair,
// which is collected whole before it turns into UTF-8.
void Collect(std::string& line, std::wstring& pendingHigh, wchar_t unit) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    pendingHigh.assign(1, unit);
    return;
  }
  std::wstring character = std::move(pendingHigh);
  pendingHigh.clear();
  character.push_back(unit);
  line += Narrow(character);
}

// All of the program's text is UTF-8, and standard output and error carry it to the console as
// bytes; the console reads them in its code page. That is UTF-8 while the program runs, and the
// console gets its own code pages back at exit, since it outlives the program.
class Utf8Console {
 public:
  Utf8Console() : input_(::GetConsoleCP()), output_(::GetConsoleOutputCP()) {
    if (input_ != 0) ::SetConsoleCP(CP_UTF8);
    if (output_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    if (input_ != 0) ::SetConsoleCP(input_);
    if (output_ != 0) ::SetConsoleOutputCP(output_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT input_;
  UINT output_;
};
const Utf8Console utf8Console;

}  // namespace

Result<std::string> ReadLineNoEcho(int fd) {
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  EchoOff echoOff(console);
  if (auto started = echoOff.Start(); !started) return Fail(started.error());
  OwnedHandle input;
  if (!::DuplicateHandle(::GetCurrentProcess(), console, ::GetCurrentProcess(), input.out(), 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return Fail(SystemError(::GetLastError(), "DuplicateHandle"));
  }
  std::string line;
  std::wstring pendingHigh;
  for (;;) {
    wchar_t unit = 0;
    DWORD got = 0;
    if (!::ReadConsoleW(input.get(), &unit, 1, &got, nullptr)) {
      return Fail(SystemError(::GetLastError(), "ReadConsoleW"));
    }
    if (got == 0 || unit == kEndOfFile) {
      if (line.empty()) return Fail(EndOfInputError());
      return line;
    }
    switch (unit) {
      case L'\b':
        pendingHigh.clear();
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
        Collect(line, pendingHigh, unit);
    }
  }
}

}  // namespace vesk::platform
